// Not built: the include check is to refuse this file's include.
#pragma once

#include "../media/Track.h"
