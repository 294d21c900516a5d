#pragma once
// TFrameLrpSisanGaiyo: the household balance sheet of the passbook screen
// on one page: assets on the left, liabilities on the right and, in the
// account overview, the household's capital and capital ratio under the
// liabilities.
#include "LightRep.h"
#include "LrpScreens.h"

#include <QWidget>

#include <functional>
#include <vector>

class TFrameLrpSisanGaiyo : public QWidget {
    Q_OBJECT
public:
    explicit TFrameLrpSisanGaiyo(QWidget* owner = nullptr);

    ILrpKouzaSyukeiScreen* TargetFrame() const { return FTargetFrame; }
    void SetTargetFrame(ILrpKouzaSyukeiScreen* screen) { FTargetFrame = screen; }
    TLightRep* LightRep() { return &FRep; }
    std::function<QDate()> Today = [] { return QDate::currentDate(); };

    // Band heights and panel widths of the design.
    static constexpr int TitleHeight = 68, MainHeight = 964, FooterHeight = 18, StripWidth = 60, PanelWidth = 250,
                         AmountWidth = 120;

    // What the page prints, read from the screen.
    QString TitleText() const;
    int PanelRows() const;
    // The rows of one panel up to its end.
    std::vector<TSisanRow> PanelContent(bool liability) const;

private:
    void printPage(QPainter& p);
    void drawPanel(QPainter& p, const QRectF& panel, const std::vector<TSisanRow>& rows, int rowCount);

    ILrpKouzaSyukeiScreen* FTargetFrame = nullptr;
    TLightRep FRep;
};
