#pragma once
// The record buttons under a history grid: "挿入", "削除", "登録", "取消",
// "保存", "全取消", "追加" on shape buttons, acting on the source's dataset.
// Saving and dropping all changes are the dialog's.
#include <QWidget>

#include <functional>

class TDataSource;

class THistoryButtons : public QWidget {
    Q_OBJECT
public:
    THistoryButtons(TDataSource& source, std::function<void()> save, std::function<void()> cancelAll,
                    QWidget* parent = nullptr);
};
