#pragma once
// The find dialog and the replace dialog of the rich-text editor: modeless,
// the text to find with the whole-word and case options, in the find dialog
// the direction, in the replace dialog the replacement. The buttons call
// back to the editor, which keeps the searching.
#include "RichFind.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace zk::dayinfo {

class TRichFindDialog : public QDialog {
    Q_OBJECT
public:
    TRichFindDialog(bool replace, QWidget* parent = nullptr);
    bool IsReplace() const { return m_replace; }
    QString FindText() const;
    void SetFindText(const QString& text);
    QString ReplaceText() const;
    void SetReplaceText(const QString& text);
    TRichFindOptions Options() const;
    void SetOptions(const TRichFindOptions& options);

    std::function<void()> OnFind;
    std::function<void()> OnReplace;
    std::function<void()> OnReplaceAll;

private:
    void enableButtons();

    bool m_replace;
    QLineEdit* m_find = nullptr;
    QLineEdit* m_with = nullptr;
    QCheckBox* m_wholeWord = nullptr;
    QCheckBox* m_matchCase = nullptr;
    QRadioButton* m_up = nullptr;
    QRadioButton* m_down = nullptr;
    QPushButton* m_findNext = nullptr;
    QPushButton* m_replaceOne = nullptr;
    QPushButton* m_replaceAll = nullptr;
};

}  // namespace zk::dayinfo
