#pragma once
// The diary's format bar ("edit"): font name and size, bold, italic,
// strike-out, underline, font colour, background and text colour dialogs,
// bullets and the four alignments. It acts on the rich text of the card
// being edited, through that editor's document, and shows the selection's
// attributes when told to sync. Without an editor every change does nothing.
#include <QColor>
#include <QPointer>
#include <QTextEdit>
#include <QToolBar>

#include <functional>

class QComboBox;
class QFontComboBox;

class TDiaryRichToolbar : public QToolBar {
    Q_OBJECT
public:
    explicit TDiaryRichToolbar(QWidget* parent = nullptr);

    // The editor the bar acts on; nullptr when no rich editor is active.
    void SetEditor(QTextEdit* editor);
    QTextEdit* Editor() const { return m_editor; }
    // An editor starts: for another editor than the last one the bar is
    // reset and the editor's default and insertion attributes take the
    // diary font in black, a new page a plain left-aligned paragraph.
    void StartEditor(QTextEdit* editor, const QString& fontName, int fontSize);
    // Style buttons off, the font boxes to the diary font, black, left.
    void Reset(const QString& fontName, int fontSize);
    // Reads the selection's attributes into the bar; the bar's own change
    // handlers do nothing meanwhile.
    void SyncFromSelection();

    // While set, the style buttons, the colour box and the font boxes do
    // nothing: the bar is being filled, or the card is changing.
    bool FGuard = false;

    QFontComboBox* CmbFontName = nullptr;
    QComboBox* CmbFontSize = nullptr;
    QComboBox* CmbColor = nullptr;
    QAction* ActBold = nullptr;
    QAction* ActItalic = nullptr;
    QAction* ActStrikeOut = nullptr;
    QAction* ActUnderline = nullptr;
    QAction* ActBackColor = nullptr;
    QAction* ActTextColor = nullptr;
    QAction* ActBullets = nullptr;
    QAction* ActAlign[4] = {};  // left, right, centre, justify

    // The colour dialog ("背景色", "文字色") preset with the current value;
    // an invalid colour is a cancel. A test replaces it.
    std::function<QColor(const QColor& current, const QString& title)> ChooseColor;

private:
    bool canChange() const { return !FGuard && m_editor; }
    void merge(const std::function<void(QTextCharFormat&)>& f, bool refocus);
    void setAlignment(int index);
    void setBullets(bool on);
    void backToEditor();

    QPointer<QTextEdit> m_editor;
    QPointer<QTextEdit> m_started;
};
