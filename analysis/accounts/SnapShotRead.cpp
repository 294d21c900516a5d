/*
 * Switches the main transaction to snapshot isolation for one scope and puts read committed back
 * at its end.
 */
#include "SnapShotRead.h"

#include "DatMod.h"
#include "Exceptions.h"

TSnapShotRead::TSnapShotRead(TDatMod& dm) : m_dm(dm)
{
    if (dm.InTransaction())
        throw zk::Exception(QStringLiteral("前の処理のトランザクションが終了していません。\r\n"
                                           "画面をリフレッシュしてやり直してください。"));
    zk::db::Transaction& tx = dm.MainTransaction();
    tx.setOptions({zk::db::Isolation::Snapshot, true});
    try {
        tx.start();
    } catch (...) {
        // The destructor does not run when the constructor throws, so the options have to be put
        // back here as well.
        tx.setOptions({zk::db::Isolation::ReadCommitted, true});
        throw;
    }
}

TSnapShotRead::~TSnapShotRead()
{
    try {
        if (m_dm.InTransaction()) m_dm.RollBack();
    } catch (...) {
        // A lost connection: there is nothing left to roll back.
    }
    m_dm.MainTransaction().setOptions({zk::db::Isolation::ReadCommitted, true});
}
