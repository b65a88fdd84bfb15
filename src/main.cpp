#include "Unit1.h"
#include "forms/Application.h"

int main() {
  Application->Initialize();
  Application->CreateForm(Form1);
  return Application->Run();
}
