/*
 * Ties the form description to the code: the constructor registers components and event handlers
 * by name, and the handlers then act on the editor in SynEdit1. CurrentFileName links them, since
 * opening or choosing a file sets it and the plain save commands write to it. Loading from the
 * menu, saving, replacing and removing diacritics each run under a BusyWork object that lives
 * until the handler returns.
 */
#include "app/unit1.h"

#include <utility>

#include "editor/core/editor.h"
#include "editor/view/busy_work.h"
#include "editor/view/synedit.h"
#include "editor/view/synedit_settings.h"
#include "platform/virtual_keys.h"
#include "toolkit/application.h"
#include "toolkit/sysutils.h"

using zelkon::toolkit::Application;
using zelkon::toolkit::FileExists;
using zelkon::toolkit::ParamCount;
using zelkon::toolkit::ParamStr;
using zelkon::view::BusyWork;

TForm1* Form1 = nullptr;

// The factory applies the settings read from the component's JSON block before handing the editor
// over, so the form never receives one with its settings still unread. The parent widget is passed
// to the constructor.
void RegisterProgramClasses() {
    zelkon::toolkit::RegisterComponentClass(
        QStringLiteral("TSynEdit"), [](QWidget* parent, const QJsonObject& block) {
            auto* editor = new TSynEdit(parent);
            editor->applySettings(zelkon::view::readSynEditSettings(block));
            return static_cast<QObject*>(editor);
        });
}

// Fields and handlers are registered under string names, which the compiler cannot compare with
// the members: renaming a member means checking its string and the form description too. The
// handler lambdas capture this, so they must not be called after the form is gone.
TForm1::TForm1() {
    RegisterProgramClasses();
    RegisterField(QStringLiteral("Button1"), Button1);
    RegisterField(QStringLiteral("EditReplace"), EditReplace);
    RegisterField(QStringLiteral("EditSearch"), EditSearch);
    RegisterField(QStringLiteral("Label1"), Label1);
    RegisterField(QStringLiteral("MainMenu1"), MainMenu1);
    RegisterField(QStringLiteral("MenuItem1"), MenuItem1);
    RegisterField(QStringLiteral("MenuItem2"), MenuItem2);
    RegisterField(QStringLiteral("MenuItem3"), MenuItem3);
    RegisterField(QStringLiteral("MenuItem4"), MenuItem4);
    RegisterField(QStringLiteral("MenuItem5"), MenuItem5);
    RegisterField(QStringLiteral("MenuItem6"), MenuItem6);
    RegisterField(QStringLiteral("MenuItem7"), MenuItem7);
    RegisterField(QStringLiteral("MenuItem8"), MenuItem8);
    RegisterField(QStringLiteral("OpenDialog1"), OpenDialog1);
    RegisterField(QStringLiteral("SaveDialog1"), SaveDialog1);
    RegisterField(QStringLiteral("Separator1"), Separator1);
    RegisterField(QStringLiteral("SynEdit1"), SynEdit1);

    RegisterHandler(QStringLiteral("FormCreate"), [this](QObject* s) { FormCreate(s); });
    // The key is passed on by reference, so a change made to it in the handler would reach the
    // caller.
    RegisterKeyHandler(
        QStringLiteral("FormKeyDown"),
        [this](QObject* s, std::uint16_t& key, TShiftState shift) { FormKeyDown(s, key, shift); });
    RegisterHandler(QStringLiteral("MenuItem2Click"), [this](QObject* s) { MenuItem2Click(s); });
    RegisterHandler(QStringLiteral("MenuItem3Click"), [this](QObject* s) { MenuItem3Click(s); });
    RegisterHandler(QStringLiteral("MenuItem4Click"), [this](QObject* s) { MenuItem4Click(s); });
    RegisterHandler(QStringLiteral("MenuItem5Click"), [this](QObject* s) { MenuItem5Click(s); });
    RegisterHandler(QStringLiteral("EditSearchChange"), [this](QObject* s) { EditSearchChange(s); });
    RegisterHandler(QStringLiteral("MenuItem7Click"), [this](QObject* s) { MenuItem7Click(s); });
    RegisterHandler(QStringLiteral("Button1Click"), [this](QObject* s) { Button1Click(s); });
    RegisterHandler(QStringLiteral("MenuItem8Click"), [this](QObject* s) { MenuItem8Click(s); });
}

// The ":/" prefix is a Qt resource path: the description is read from resources built into the
// program, not from a file on disk.
QString TForm1::DescriptionResource() const {
    return QStringLiteral(":/forms/unit1.form.json");
}

// Parameter 1 is the first file in the list main passed to SetProcessArguments, after the program
// name. Without one, the path stays empty and the document starts blank.
void TForm1::FormCreate(QObject* /*Sender*/) {
    SynEdit1->Clear();
    if (ParamCount() == 0) return;
    CurrentFileName = ParamStr(1);
    // A missing file leaves its path in CurrentFileName, so the first save creates it. The caption
    // is set only for a file that exists.
    if (!FileExists(CurrentFileName, true)) return;
    Form1->SetCaption(CurrentFileName);
    // No busy work here: the window is not shown yet, so it cannot look hung, and a load called off
    // would leave the path of a file that an empty document might then be saved over.
    SynEdit1->Lines().LoadFromFile(CurrentFileName);
}

void TForm1::FormKeyDown(QObject* /*Sender*/, std::uint16_t& Key, TShiftState Shift) {
    // Only the Ctrl bit is tested, so further modifiers held with it do not prevent the save.
    // Without a path the key does nothing here; no dialog opens.
    if (Key == zelkon::platform::vk::S && (Shift & zelkon::toolkit::ssCtrl) && !CurrentFileName.empty()) {
        BusyWork busy(this, QStringLiteral("Ukládám…"), SynEdit1);
        SynEdit1->Lines().SaveToFile(CurrentFileName);
    }
}

void TForm1::MenuItem2Click(QObject* /*Sender*/) {
    Application->Terminate();
}

void TForm1::MenuItem3Click(QObject* /*Sender*/) {
    // A cancelled dialog returns before anything is touched: document, path and caption all stay.
    if (!OpenDialog1->Execute()) return;
    // The path is made before the load: once the new document is in, taking it as the current path
    // cannot fail, so a later save never writes it over the previous document's file.
    std::string FileName = OpenDialog1->FileName().toUtf8().toStdString();
    BusyWork busy(this, QStringLiteral("Otevírám…"), SynEdit1);
    SynEdit1->Lines().LoadFromFile(FileName);
    // FileName is moved from here, so the caption below must read CurrentFileName. If the load
    // throws, this line is not reached and the old path remains.
    CurrentFileName = std::move(FileName);
    Form1->SetCaption(CurrentFileName);
}

// Writes to the current path without asking; with no path yet it does nothing, and MenuItem5Click
// is the command that chooses one.
void TForm1::MenuItem4Click(QObject* /*Sender*/) {
    if (CurrentFileName.empty()) return;
    BusyWork busy(this, QStringLiteral("Ukládám…"), SynEdit1);
    SynEdit1->Lines().SaveToFile(CurrentFileName);
}

// A confirmed dialog replaces the current path, so MenuItem4Click and Ctrl+S write to the newly
// chosen file from then on.
void TForm1::MenuItem5Click(QObject* /*Sender*/) {
    if (!SaveDialog1->Execute()) return;
    CurrentFileName = SaveDialog1->FileName().toUtf8().toStdString();
    BusyWork busy(this, QStringLiteral("Ukládám…"), SynEdit1);
    SynEdit1->Lines().SaveToFile(CurrentFileName);
    Form1->SetCaption(CurrentFileName);
}

// Runs on each change of the search text, so the highlight follows the typing; MenuItem7Click
// starts the same search on demand.
void TForm1::EditSearchChange(QObject* /*Sender*/) {
    HledejVtextu();
}

void TForm1::MenuItem7Click(QObject* /*Sender*/) {
    HledejVtextu();
}

// Marks matches through the editor's highlight and leaves the document's text alone. An empty
// search text returns before the colours or the highlight are set.
void TForm1::HledejVtextu() {
    const std::string SearchText = EditSearch->Text();
    if (SearchText.empty()) return;
    SynEdit1->HighlightAllColor().Background = 0x00FFFF;
    SynEdit1->HighlightAllColor().Foreground = 0xFF0000;
    // Zero means no search option flag is set.
    const zelkon::editor::SearchOptions Options = 0;
    SynEdit1->SetHighlightSearch(SearchText, Options);
}

// Reads both edit boxes at the moment of the click, independently of the highlighted search. The
// start is given as Pos{1, 1}, the beginning of the document, rather than taken from the caret.
void TForm1::Button1Click(QObject* /*Sender*/) {
    const zelkon::editor::SearchOptions Options = zelkon::editor::ssoReplaceAll;
    BusyWork busy(this, QStringLiteral("Nahrazuji…"), SynEdit1);
    SynEdit1->SearchReplaceEx(EditSearch->Text(), EditReplace->Text(), Options, zelkon::editor::Pos{1, 1});
}

void TForm1::MenuItem8Click(QObject* /*Sender*/) {
    // Must exist before the call below, which ticks the current progress as it works through the
    // blocks; a cancel leaves that call as an exception with the document unchanged.
    BusyWork busy(this, QStringLiteral("Odstraňuji diakritiku…"), SynEdit1);
    // The whole-text read, RemoveDiacritics and the whole-text write, done over the lines block by block.
    RemoveDiacritics(SynEdit1->editor());
}
