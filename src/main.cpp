#include "AppId.h"
#include "Unit1.h"
#include "forms/Application.h"

int main() {
  // The resources live in a static library, whose unreferenced objects the
  // linker would leave out.
  Q_INIT_RESOURCE(resources);
  Application->SetIdentity(
      {QStringLiteral("Music"),
       QStringLiteral(MUSIC_APP_ID),
       {QStringLiteral(":/icons/Music.png"), QStringLiteral(":/icons/Music-48.png"),
        QStringLiteral(":/icons/Music-64.png"), QStringLiteral(":/icons/Music-128.png")}});
  Application->Initialize();
  Application->CreateForm(Form1);
  return Application->Run();
}
