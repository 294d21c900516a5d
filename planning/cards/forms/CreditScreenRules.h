#pragma once
// The card screen's rules that need no window: the three money tables, the
// comments and range labels, which cells of the detail grids may be edited
// and which pay kinds their lists offer, how their cells are styled, and
// which rows a batch setting skips.
#include "CreditRepayment.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

// One cell of a money table: an amount, or a fixed text ("-"), or blank.
struct TCreditHyouCell {
    std::optional<zk::Currency> Value;
    QString Text;
    bool operator==(const TCreditHyouCell&) const = default;
};
// rows x columns, row 0 the header row (captions as texts), column 0 the captions.
using TCreditHyou = std::vector<std::vector<TCreditHyouCell>>;

// "調整対象": 4 rows x 5 columns.
TCreditHyou MakeSyukeiHyou(const TCreditSyukei& e, TPayMethod method);
// "概要": 8 rows x 4 columns.
TCreditHyou MakeGaiyouHyou(const TCreditSyukei& e, TPayMethod method, TGaiyoeMode mode);
// "当月の振込": 1 row x 2 columns, no header row.
TCreditHyou MakeFurikomiHyou(const TCreditSyukei& e);
// A data row whose amounts are all 0 is drawn blank, but for the adjustment
// target (row 1 of the last column of the adjustment table).
bool CreditHyouRowBlank(const TCreditHyou& hyou, int row, bool keepTarget);
// The shown text of a cell ("" when blank), amounts with thousands groups.
QString CreditHyouText(const TCreditHyou& hyou, int col, int row, int decimals);

QString CreditOverviewComment(TPayMethod method, TGaiyoeMode mode);
QString CreditSyukeiComment(TPayMethod method);
// The red warning: the instalment balance of row 1 is below 0.
bool CreditShowMinusWarning(const TCreditSyukei& e, TPayMethod method);

// The range labels of the usage, repayment and transfer pages.
struct TCreditRangeLabels {
    QString Siyou, Hensai, Furikomi;
};
TCreditRangeLabels MakeCreditRangeLabels(const TCreditSyukei& e, TPayMethod method);

// ---- detail grids
enum class TCreditGrid { Siyou, Hensai, Furikomi };
// The kinds a row's PAYKIND list offers.
std::vector<TPayKind> CreditPayKindList(TCreditGrid grid, const QVariant& style, const QVariant& loadedKind);
// Whether a cell of a row may be edited.
bool CreditCellEditable(TCreditGrid grid, const QString& fieldName, const QVariant& fixed, const QVariant& payKind,
                        const QVariant& loadedKind);
// The columns whose headers are bold.
bool CreditBoldHeader(TCreditGrid grid, const QString& fieldName);

enum class TCreditCellStyle { Default, None, Locked, Editable, EditableRed, Modified, Green };
struct TCreditCellInput {
    QString FieldName;
    QVariant Value;
    bool Fixed = false;
    bool Modified = false;
    bool Editable = false;
    QVariant RecDate, CreditGetudo, PayGetudo, PayKind;
};
// The first rule of the grid that applies (Default: the shared content style).
TCreditCellStyle CreditCellStyle(TCreditGrid grid, const TCreditCellInput& cell, const TCreditSyukei& e);

// A batch setting skips a row (loaded kind o, current kind c) when it is
// out of the command's reach.
bool CreditBatchSkips(bool taisyouOnly, bool withSeikyu, TPayMethod method, int loadedKind, int currentKind);
