#pragma once
// The window that shows a conversion under way: the old folder, the new
// file and a progress bar carrying the status text. The work is done by
// TConvertFromBDE on the main thread; the window repaints as it goes.
#include "ConvertFromBDE.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class TMyRegistryIniFile;

class TFormConvertFromBDE : public QDialog {
    Q_OBJECT
public:
    explicit TFormConvertFromBDE(TMyRegistryIniFile& userSettings, QWidget* parent = nullptr);

    // inDataBaseDir is shown; inReadDir (the old book's work copy) is read.
    void ExceureConvert(const QString& inDataBaseDir, const QString& inReadDir,
                        const std::vector<TBDETable*>& inDataSetList, const QString& inDBFileName,
                        const QString& inUserId, const QString& inPassWord, const QString& inDataPassWord,
                        const QList<int>& inDupList, int inSiwakeMaxNo);

    void SetStatusText(const QString& text);
    TConvertFromBDE& Engine() { return FEngine; }
    // Called after each repaint of the bar (the screenshots take it).
    std::function<void(int percent)> OnShown;

    QLabel* LbDir = nullptr;
    QLabel* LbFile = nullptr;
    QProgressBar* ProgressBar = nullptr;

private:
    TConvertFromBDE FEngine;
    QString FDir, FFile;
    void ShowPaths();

protected:
    void resizeEvent(QResizeEvent* event) override;
};
