// The desktop's and software centre's name for the program, the reverse of
// its web home: its desktop entry, icon and AppStream metadata are named
// after it (CMakeLists.txt reads it from here), and the program tells the
// window system and the sound server.
#pragma once

#define MUSIC_APP_ID "io.github.music_player.music"
