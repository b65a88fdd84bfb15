// The components of the player's window (TForm1, src/Unit1.h) as its stored
// layout names them, listed once for the test forms that read that layout
// without the player's own code. PROBE_FORM1_COMPONENTS(X) calls
// X(Class, Name, Kind) for each: its class in the player, its field, and
// Widget or Object as it is windowed or not, for probes that stand in by kind.
// moc expands these, so a form declares its fields and their properties with
//
//   PROBE_FORM1_COMPONENTS(PROBE_PROPERTY)   (before public:)
//   PROBE_FORM1_COMPONENTS(PROBE_FIELD)
#pragma once

#include "forms/Button.h"
#include "forms/ListBox.h"
#include "forms/MediaPlayer.h"
#include "forms/OpenDialog.h"
#include "forms/ScrollBar.h"
#include "forms/Timer.h"

#define PROBE_FORM1_COMPONENTS(X)              \
  X(forms::TMediaPlayer, MediaPlayer1, Widget) \
  X(forms::TListBox, musiclists, Widget)       \
  X(forms::TButton, Button1, Widget)           \
  X(forms::TOpenDialog, OpenDialog1, Object)   \
  X(forms::TTimer, Timer1, Object)             \
  X(forms::TScrollBar, ScrollBar1, Widget)

// A field of the player's class.
#define PROBE_PROPERTY(Class, Name, Kind) Q_PROPERTY(Class* Name MEMBER Name)
#define PROBE_FIELD(Class, Name, Kind) Class* Name = nullptr;
// A field of the probe class probe::Widget or probe::Object.
#define PROBE_KIND_PROPERTY(Class, Name, Kind) Q_PROPERTY(probe::Kind* Name MEMBER Name)
#define PROBE_KIND_FIELD(Class, Name, Kind) probe::Kind* Name = nullptr;
