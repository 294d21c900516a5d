#pragma once
// A settings store of its own and a monthly table for the preview tests.
#include "Currency.h"
#include "ExpandCurrencyGrid.h"
#include "MyRegistryIniFile.h"
#include "PrinterKit.h"
#include "Prompt.h"
#include "TestSupport.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

// A category node of a plain test tree; its own main-tree node.
class TTestNode : public IGridRowNode {
public:
    TTestNode(int type, int level, bool open, bool children) : FType(type), FLevel(level), FOpen(open), FChildren(children) {}
    int Level() const override { return FLevel; }
    bool HasChildren() const override { return FChildren; }
    bool Expanded() const override { return FOpen; }
    void SetExpanded(bool e) override { FOpen = e; }
    IGridRowNode* Parent() const override { return nullptr; }
    const void* Data() const override { return this; }
    int NodeType() const override { return FType; }
    IGridRowNode* TreeNode(TGridTreeMode) const override { return const_cast<TTestNode*>(this); }

private:
    int FType, FLevel;
    bool FOpen, FChildren;
};

class PreviewFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        settings = std::make_unique<TMyRegistryIniFile>(TIniFileName{dir.file("settings.ini")});
        TPrinterKit::PrintDialogHook() = nullptr;
        TPrinterKit::SetupDialogHook() = nullptr;
    }
    void TearDown() override
    {
        TPrinterKit::PrintDialogHook() = nullptr;
        TPrinterKit::SetupDialogHook() = nullptr;
    }
    // The number of pages of a PDF file written by Qt.
    static int pdfPages(const QString& file)
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) return -1;
        const QByteArray data = f.readAll();
        return int(QString::fromLatin1(data).count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?!s)"))));
    }
    // A monthly table: category column, twelve months and a total; two
    // rows of two layers and one spacer row.
    static void fillTable(TExpandCurrencyGrid& g)
    {
        g.SetColCount(14);
        g.SetRowCount(8);
        g.SetFixedCols(1);
        g.SetFixedRows(1);
        g.SetStack(true);
        g.SetColWidths(0, 120);
        for (int c = 1; c < 14; ++c) g.SetColWidths(c, 70);
        g.SetCells(0, 0, QStringLiteral("費目"));
        for (int m = 1; m <= 12; ++m) g.SetCells(m, 0, QStringLiteral("%1月").arg(m));
        g.SetCells(13, 0, QStringLiteral("合計"));
        const char* names[] = {"食費", "住居費", "水道光熱費", "", "交際費（冠婚葬祭・お祝い・お見舞い・香典）", "教養娯楽費", "雑費"};
        for (int r = 1; r < 8; ++r) {
            g.SetCells(0, r, QString::fromUtf8(names[r - 1]));
            if (r == 4) continue;
            for (int c = 1; c < 14; ++c) g.SetData(c, r, zk::Currency::fromInt(1000 * r * c + (c == 13 ? 9999000 : 0)));
        }
        // Row 4 is a thin spacer; rows 2 and 3 show budget and result.
        for (int c = 0; c < 14; ++c) g.SetCellState(c, 4, csClear);
        for (int r = 0; r < 8; ++r) g.SetRowStack(r, r == 2 || r == 3);
        for (int c = 1; c < 14; ++c) g.SetData2(c, 3, zk::Currency::fromInt(5000 * c));
    }

    // Rows 1 (an open group), 2 and 3 (its items) and 5 (a closed group) bound to category nodes.
    void bindNodes(TExpandCurrencyGrid& g)
    {
        nodes = {std::make_shared<TTestNode>(50, 2, true, true), std::make_shared<TTestNode>(60, 3, false, false),
                 std::make_shared<TTestNode>(60, 3, false, false), std::make_shared<TTestNode>(50, 2, false, true)};
        g.SetUseTree(true);
        g.SetRowNode(1, nodes[0]);
        g.SetRowNode(2, nodes[1]);
        g.SetRowNode(3, nodes[2]);
        g.SetRowNode(5, nodes[3]);
    }

    std::vector<std::shared_ptr<IGridRowNode>> nodes;
    zk::test::TempFolder dir;
    std::unique_ptr<TMyRegistryIniFile> settings;
    zk::ScriptedPrompt prompts;
    zk::PromptScope scope{prompts};
};
