#pragma once
// Set-up of the embedded database engine, done once per process before the
// first engine call: a private engine folder whose configuration lets several
// of our programs open one book at once (and hear each other's events), and a
// lock folder of the user's own.
#include <QString>

namespace Firebird {
class IMaster;
class IUtil;
class IProvider;
}  // namespace Firebird

namespace zk::db {

class Engine {
public:
    // Prepares the folders and the environment; safe to call many times and
    // from any thread. The folder is $ZUMIKA_ENGINE_DIR when set, else
    // "zumika/engine" under the user's cache folder.
    static void prepare();

    static Firebird::IMaster* master();
    static Firebird::IUtil* util();
    static Firebird::IProvider* provider();

    static QString rootFolder();  // what FIREBIRD points to
    static QString lockFolder();  // what FIREBIRD_LOCK points to
};

}  // namespace zk::db
