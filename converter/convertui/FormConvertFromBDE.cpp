/*
 * Shows a conversion while FEngine carries it out on the same thread. The constructor ties the
 * engine's status and progress callbacks to the bar, and each one repaints it at once, because the
 * blocked thread would not get to a queued paint in time. ExceureConvert is the entry: it stores
 * and shows the paths, runs the engine until it returns, then reports the end. An exception from
 * the engine passes through to the caller, without the closing message.
 */
#include "FormConvertFromBDE.h"

#include "Prompt.h"

#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

TFormConvertFromBDE::TFormConvertFromBDE(TMyRegistryIniFile& userSettings, QWidget* parent)
    : QDialog(parent)
    , FEngine(userSettings)
{
    setObjectName(QStringLiteral("FormConvertFromBDE"));
    setWindowTitle(QStringLiteral("ずみか君データコンバータ"));
    resize(520, 200);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("データコンバート中"), this);
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.8);
    big.setBold(true);
    title->setFont(big);
    layout->addWidget(title);
    auto* form = new QFormLayout;
    LbDir = new QLabel(this);
    LbDir->setObjectName(QStringLiteral("LbDir"));
    LbFile = new QLabel(this);
    LbFile->setObjectName(QStringLiteral("LbFile"));
    form->addRow(QStringLiteral("変換元フォルダ："), LbDir);
    form->addRow(QStringLiteral("変換先ファイル："), LbFile);
    layout->addLayout(form);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setTextVisible(true);
    ProgressBar->setAlignment(Qt::AlignCenter);
    // Replaces the default percentage text, so the bar stays blank until the first status text
    // arrives.
    ProgressBar->setFormat(QString());
    layout->addWidget(ProgressBar);
    // Both callbacks capture `this`. That holds because FEngine is a member and cannot outlive the
    // form.
    FEngine.OnStatusText = [this](const QString& text) { SetStatusText(text); };
    FEngine.OnProgress = [this](int percent) {
        ProgressBar->setValue(percent);
        ProgressBar->repaint();
        if (OnShown) OnShown(percent);
    };
}

void TFormConvertFromBDE::SetStatusText(const QString& text)
{
    // The text is used as the bar's format, so QProgressBar would replace "%p", "%v" or "%m"
    // inside it with numbers.
    ProgressBar->setFormat(text);
    ProgressBar->repaint();
}

void TFormConvertFromBDE::ShowPaths()
{
    // Long paths are shortened in the middle, as a path ellipsis does.
    const int w = std::max(100, LbDir->width());
    // Shortened anew from the stored full path each time, not from the label's text, so widening
    // the window brings hidden parts back. A label 60 pixels wide is treated as 100, one of 400 as
    // 400. The tooltips keep the full paths.
    LbDir->setText(LbDir->fontMetrics().elidedText(FDir, Qt::ElideMiddle, w));
    LbFile->setText(LbFile->fontMetrics().elidedText(FFile, Qt::ElideMiddle, w));
    LbDir->setToolTip(FDir);
    LbFile->setToolTip(FFile);
}

void TFormConvertFromBDE::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    ShowPaths();
}

void TFormConvertFromBDE::ExceureConvert(const QString& inDataBaseDir, const QString& inReadDir,
                                         const std::vector<TBDETable*>& inDataSetList, const QString& inDBFileName,
                                         const QString& inUserId, const QString& inPassWord,
                                         const QString& inDataPassWord, const QList<int>& inDupList, int inSiwakeMaxNo)
{
    FDir = inDataBaseDir;
    FFile = inDBFileName;
    ShowPaths();
    // Lets the window that was just shown be laid out and painted before the engine takes over the
    // thread.
    QApplication::processEvents();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Takes one override cursor off the stack on leaving, whichever is on it: the wait cursor
    // after an exception, the arrow after a normal end.
    struct Restore {
        ~Restore() { QApplication::restoreOverrideCursor(); }
    } restore;
    FEngine.ExceureConvert(inReadDir, inDataSetList, inDBFileName, inUserId, inPassWord, inDataPassWord, inDupList,
                           inSiwakeMaxNo);
    // Swaps the wait cursor for an arrow so the message is not shown under an hourglass. The arrow
    // is pushed rather than left out because the guard still pops once: two pushes, two pops.
    QApplication::restoreOverrideCursor();
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    zk::showMessage(QStringLiteral("終了しました。"), zk::MsgType::Information);
}
