// TSynEdit: the multi-line editor control. A Qt widget over the headless editor::Editor.
#pragma once

#include <QAbstractScrollArea>
#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>

#include "editor/core/editor.h"

namespace zelkon::view {

// Colours and priorities of one marking (selection, search highlight, bracket match...).
struct TSynSelectedColor {
    editor::Colour Background = editor::kNoColour;
    editor::Colour Foreground = editor::kNoColour;
    editor::Colour FrameColor = editor::kNoColour;
    bool Bold = false;
    int BackPriority = 0;
    int ForePriority = 0;
};

class TSynEdit;

// The line list of the control, as the program reaches it (`SynEdit1.Lines`).
class TSynEditLines {
public:
    explicit TSynEditLines(TSynEdit& owner) : owner_(owner) {}
    std::int64_t Count() const;
    std::string Strings(std::int64_t index) const;  // 0-based
    void LoadFromFile(const std::string& path);     // throws editor::FileError
    void SaveToFile(const std::string& path);       // throws editor::FileError

private:
    TSynEdit& owner_;
};

class TSynEdit : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TSynEdit(QWidget* parent = nullptr);
    ~TSynEdit() override;

    // Applies the editor's block of a form description (font, text, gutter, key bindings, options).
    void applyDescription(const QJsonObject& block);

    void Clear();
    TSynEditLines& Lines() { return lines_; }
    std::string Text() const;
    void SetText(const std::string& text);

    TSynSelectedColor& HighlightAllColor() { return highlightAllColor_; }
    void SetHighlightSearch(const std::string& text, editor::SearchOptions options);
    int SearchReplaceEx(const std::string& search, const std::string& replace, editor::SearchOptions options,
                        editor::Pos start);

    editor::Editor& editor() { return *editor_; }
    const editor::Editor& editor() const { return *editor_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::unique_ptr<editor::Editor> editor_;
    TSynEditLines lines_{*this};
    TSynSelectedColor highlightAllColor_;
};

}  // namespace zelkon::view
