/*
 * Builds a row of buttons that act on whichever dataset the source holds at the moment of the
 * click. Five of the seven commands are plain actions run through guarded; deleting and appending
 * bring their own action classes, bound to the same source. Saving and dropping all changes go to
 * the two callbacks. The source is held by reference, so it must outlive the buttons.
 */
#include "HistoryButtons.h"

#include "DataSetActions.h"
#include "DataSource.h"
#include "FormRoutines.h"
#include "ShapeButtons.h"

#include <QHBoxLayout>

namespace {

// Runs a command of the user's, showing what fails.
void guarded(const std::function<void()>& f)
{
    // Qt does not support exceptions leaving a slot, so a failing command ends here with a message
    // and the dialog goes on.
    try {
        f();
    } catch (const std::exception& e) {
        ShowExceptionDlg(e);
    }
}

}  // namespace

THistoryButtons::THistoryButtons(TDataSource& source, std::function<void()> save, std::function<void()> cancelAll,
                                 QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto add = [&](QAction* action, const char* name) {
        action->setProperty("category", QStringLiteral("データセット"));
        action->setParent(this);
        auto* b = new TShapeBtn(this);
        b->setObjectName(QLatin1String(name));
        b->SetShape(stRoundRect);
        b->SetAction(action);
        b->setMinimumSize(58, 26);
        layout->addWidget(b);
    };
    auto plain = [&](const QString& text, std::function<void()> f) {
        auto* a = new QAction(text, this);
        connect(a, &QAction::triggered, this, [f = std::move(f)] { guarded(f); });
        return a;
    };
    add(plain(QStringLiteral("挿入"),
              [&source] {
                  // The dataset is looked up on every click; with none, or a closed one, the
                  // button does nothing.
                  if (auto* d = source.DataSet(); d && d->Active()) d->Insert();
              }),
        "BtnInsert");
    auto* del = new TDataSetConfirmDelete(this);
    del->setText(QStringLiteral("削除"));
    del->SetDataSource(&source);
    add(del, "BtnDelete");
    add(plain(QStringLiteral("登録"),
              [&source] {
                  if (auto* d = source.DataSet(); d && d->Active()) d->CheckBrowseMode();
              }),
        "BtnPost");
    add(plain(QStringLiteral("取消"),
              [&source] {
                  if (auto* d = source.DataSet(); d && d->Active()) d->Cancel();
              }),
        "BtnCancelEdit");
    add(plain(QStringLiteral("保存"), std::move(save)), "BtnSave");
    add(plain(QStringLiteral("全取消"), std::move(cancelAll)), "BtnCancelAll");
    auto* append = new TDataSetAppend(this);
    append->setText(QStringLiteral("追加"));
    append->SetDataSource(&source);
    add(append, "BtnAppend");
}
