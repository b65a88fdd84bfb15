/*
 * Plays the list's tracks in turn, starting over after the last. PlayMusic starts one track and
 * leaves the following index in NextIndex. The timer handler copies the player's position to the
 * bar and, once it equals the length, passes that index back to PlayMusic.
 */
#include "Unit1.h"

TForm1* Form1 = nullptr;
int NextIndex = 0;

TForm1::TForm1(TComponent* Owner) : TForm(Owner) {
  ReadLayout(QStringLiteral(":/Unit1.layout.json"));
}

void TForm1::PlayMusic(int index) {
  NextIndex = index;
  if (musiclists->Items->Count == NextIndex) return;
  MediaPlayer1->FileName = musiclists->Items->Strings[index];
  MediaPlayer1->Open();
  MediaPlayer1->Play();
  musiclists->ItemIndex = index;
  ScrollBar1->Max = MediaPlayer1->Length;
  // With three tracks, index 2 gives 3 here, which wraps to 0.
  NextIndex = NextIndex + 1;
  if (NextIndex == musiclists->Items->Count) NextIndex = 0;
}

void TForm1::Button1Click(TObject* /*Sender*/) {
  OpenDialog1->Options = TOpenOptions(ofHideReadOnly) | ofAllowMultiSelect | ofEnableSizing;
  if (!OpenDialog1->Execute()) return;
  musiclists->Items->Assign(*OpenDialog1->Files);
  PlayMusic(NextIndex);
}

void TForm1::musiclistsClick(TObject* /*Sender*/) { PlayMusic(musiclists->ItemIndex); }

void TForm1::Timer1Timer(TObject* /*Sender*/) {
  // Until a first track is given to the player, there is nothing to follow.
  if (QString(MediaPlayer1->FileName).isEmpty()) return;
  ScrollBar1->Position = MediaPlayer1->Position;
  if (MediaPlayer1->Position == MediaPlayer1->Length) PlayMusic(NextIndex);
}

void TForm1::ScrollBar1Scroll(TObject* /*Sender*/, TScrollCode& /*ScrollCode*/,
                              int& /*ScrollPos*/) {
  MediaPlayer1->Position = ScrollBar1->Position;
  MediaPlayer1->Play();
}
