// The player's window: a playlist that plays one track after another.
#pragma once

#include "forms/Button.h"
#include "forms/Form.h"
#include "forms/ListBox.h"
#include "forms/MediaPlayer.h"
#include "forms/OpenDialog.h"
#include "forms/ScrollBar.h"
#include "forms/Timer.h"

using namespace forms;

// Qt's meta-object system can look up the properties and invokable handlers by name, so renaming
// one changes what such lookups find. The control pointers start null, and the constructor's own
// body only calls ReadLayout.
class TForm1 : public TForm {
  Q_OBJECT
  Q_PROPERTY(forms::TMediaPlayer* MediaPlayer1 MEMBER MediaPlayer1)
  Q_PROPERTY(forms::TListBox* musiclists MEMBER musiclists)
  Q_PROPERTY(forms::TButton* Button1 MEMBER Button1)
  Q_PROPERTY(forms::TOpenDialog* OpenDialog1 MEMBER OpenDialog1)
  Q_PROPERTY(forms::TTimer* Timer1 MEMBER Timer1)
  Q_PROPERTY(forms::TScrollBar* ScrollBar1 MEMBER ScrollBar1)

 public:
  TMediaPlayer* MediaPlayer1 = nullptr;
  TListBox* musiclists = nullptr;
  TButton* Button1 = nullptr;
  TOpenDialog* OpenDialog1 = nullptr;
  TTimer* Timer1 = nullptr;
  TScrollBar* ScrollBar1 = nullptr;

  Q_INVOKABLE void Button1Click(TObject* Sender);
  Q_INVOKABLE void musiclistsClick(TObject* Sender);
  Q_INVOKABLE void Timer1Timer(TObject* Sender);
  Q_INVOKABLE void ScrollBar1Scroll(TObject* Sender, TScrollCode& ScrollCode, int& ScrollPos);
  // An index equal to the count, such as 0 with an empty list, opens nothing.
  void PlayMusic(int index);

  explicit TForm1(TComponent* Owner);
};

extern TForm1* Form1;
// Starts at 0; PlayMusic writes it, and the button and timer handlers read it.
extern int NextIndex;
