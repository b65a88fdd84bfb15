#include "AppId.h"
#include "Unit1.h"
#include "forms/Application.h"
#include "media/Backends.h"

int main() {
  // The resources live in a static library, whose unreferenced objects the
  // linker would leave out.
  Q_INIT_RESOURCE(resources);
  const forms::TProgramIdentity identity{
      QStringLiteral("Music"),
      QStringLiteral(MUSIC_APP_ID),
      {QStringLiteral(":/icons/Music.png"), QStringLiteral(":/icons/Music-48.png"),
       QStringLiteral(":/icons/Music-64.png"), QStringLiteral(":/icons/Music-128.png")}};
  Application->SetIdentity(identity);
  // The sound server's mixers show the program by the name it gives itself.
  Application->SetBackendFactory(
      [client = media::SoundClient{identity.name.toStdString(), identity.appId.toStdString()}] {
        return media::makeBackend(media::OutputKind::Pulse, client);
      });
  Application->Initialize();
  Application->CreateForm(Form1);
  return Application->Run();
}
