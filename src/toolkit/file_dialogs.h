#pragma once
// The toolkit's two file dialogs as non-visual components: the form owns them, handlers call Execute().

#include <QObject>
#include <QString>

namespace zelkon::toolkit {

// Shared behaviour of the open and save dialogs: Qt's own (non-native) dialog, one file type
// "All files (*.*)", no default extension, and a memory of the last returned path for this
// process only. Nothing is read from or written to Qt's settings files.
class TFileDialogBase : public QObject {
    Q_OBJECT
  public:
    // Shows the modal dialog; true when the user confirmed a file. FileName() then holds its full path.
    bool Execute();
    QString FileName() const { return fileName_; }
    void SetFileName(const QString& name) { fileName_ = name; }
    QString Title() const { return title_; }
    void SetTitle(const QString& title) { title_ = title; }

  protected:
    TFileDialogBase(QObject* parent, QString title, bool saving);

  private:
    QString title_;
    QString fileName_;
    QString lastPath_;  // what Execute returned last; empty until the first confirmed use
    bool saving_;
};

class TOpenDialog : public TFileDialogBase {
    Q_OBJECT
  public:
    Q_INVOKABLE explicit TOpenDialog(QObject* parent = nullptr);
};

class TSaveDialog : public TFileDialogBase {
    Q_OBJECT
  public:
    Q_INVOKABLE explicit TSaveDialog(QObject* parent = nullptr);
};

}  // namespace zelkon::toolkit
