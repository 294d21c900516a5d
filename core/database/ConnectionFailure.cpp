/*
 * Shows the error's hint with the engine's text as details, or that text alone when no hint
 * exists.
 */
#include "ConnectionFailure.h"

#include "Prompt.h"

void ShowConnectionFailure(const zk::db::DatabaseError& e, bool serverBook)
{
    const QString hint = e.userHint(serverBook);
    if (hint.isEmpty())
        zk::showError(e.message());
    else
        zk::prompt().showDetailed(hint, e.message(), zk::MsgType::Error);
}
