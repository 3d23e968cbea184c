// The main window TForm1: its components, the path of the current document and the event handlers.
#pragma once

#include <cstdint>
#include <string>

#include "app/diacritics.h"
#include "toolkit/controls.h"
#include "toolkit/file_dialogs.h"
#include "toolkit/forms.h"
#include "toolkit/keys.h"

namespace zelkon::view {
class TSynEdit;
}

using zelkon::toolkit::TButton;
using zelkon::toolkit::TEdit;
using zelkon::toolkit::TLabel;
using zelkon::toolkit::TMainMenu;
using zelkon::toolkit::TMenuItem;
using zelkon::toolkit::TOpenDialog;
using zelkon::toolkit::TSaveDialog;
using zelkon::toolkit::TShiftState;
using zelkon::view::TSynEdit;

class TForm1 : public zelkon::toolkit::TForm {
    Q_OBJECT
  public:
    TForm1();
    QString DescriptionResource() const override;

    TButton* Button1 = nullptr;
    TEdit* EditReplace = nullptr;
    TEdit* EditSearch = nullptr;
    TLabel* Label1 = nullptr;
    TMainMenu* MainMenu1 = nullptr;
    TMenuItem* MenuItem1 = nullptr;
    TMenuItem* MenuItem2 = nullptr;
    TMenuItem* MenuItem3 = nullptr;
    TMenuItem* MenuItem4 = nullptr;
    TMenuItem* MenuItem5 = nullptr;
    TMenuItem* MenuItem6 = nullptr;
    TMenuItem* MenuItem7 = nullptr;
    TMenuItem* MenuItem8 = nullptr;
    TOpenDialog* OpenDialog1 = nullptr;
    TSaveDialog* SaveDialog1 = nullptr;
    TMenuItem* Separator1 = nullptr;
    TSynEdit* SynEdit1 = nullptr;

    void FormCreate(QObject* Sender);
    void FormKeyDown(QObject* Sender, std::uint16_t& Key, TShiftState Shift);
    void MenuItem2Click(QObject* Sender);
    void MenuItem3Click(QObject* Sender);
    void MenuItem4Click(QObject* Sender);
    void MenuItem5Click(QObject* Sender);
    void EditSearchChange(QObject* Sender);
    void MenuItem7Click(QObject* Sender);
    void Button1Click(QObject* Sender);
    void MenuItem8Click(QObject* Sender);
    void HledejVtextu();

    // The path of the current document, read-only, for tests and diagnostics.
    const std::string& CurrentFileNameForTesting() const { return CurrentFileName; }

  private:
    std::string CurrentFileName;
};

// The one main window; assigned by Application.CreateForm before the window is constructed.
extern TForm1* Form1;

// Makes the program's own component classes (TSynEdit) known to form descriptions. Safe to call again.
void RegisterProgramClasses();
