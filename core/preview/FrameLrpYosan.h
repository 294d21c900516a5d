#pragma once
// TFrameLrpYosan: the budget screen on one page: a title, the summary block
// copied from the screen's summary grid, and the income and expense tables
// copied row by row from its budget and actual grids. The frame reads only
// what the screen shows; to read a side it switches the screen to that side's
// tab, so the screen is left on the expense tab.
#include "LightRep.h"
#include "LrpScreens.h"

#include <QWidget>

#include <functional>

class TExpandCurrencyGrid;

class TFrameLrpYosan : public QWidget {
    Q_OBJECT
public:
    explicit TFrameLrpYosan(QWidget* owner = nullptr);

    ILrpYosanScreen* TargetFrame() const { return FTargetFrame; }
    void SetTargetFrame(ILrpYosanScreen* screen) { FTargetFrame = screen; }
    TLightRep* LightRep() { return &FRep; }
    std::function<QDate()> Today = [] { return QDate::currentDate(); };

    // Band heights of the design.
    static constexpr int TitleHeight = 60, SyusiRowHeight = 24, FooterHeight = 18;
    // Rows of each side's table: 32, or, when a side has more than 28
    // categories, the larger side's count plus 4.
    static constexpr int DefaultGridRows = 32;
    int GridRows() const;
    QString TitleText() const;
    // The summary item of column x and row y as printed.
    QString SyusiText(int x, int y) const;

private:
    void printPage(QPainter& p);
    void printSyusi(QPainter& p, const QRectF& block);
    void printGrid(QPainter& p, const QRectF& panel, int tab);

    ILrpYosanScreen* FTargetFrame = nullptr;
    TLightRep FRep;
};
