#pragma once
// The registered books: the settings section "DataBaseList", book name ->
// connection string. Book names compare without regard to case and keep the
// spelling they were first registered with.
//
// The "Password" entry of a connection string never reaches the settings
// file: it is cut out before the string is written and kept in the secret
// store under the book's name. Reading a server book puts it back. When the
// secret store is not running (or lost the password), the string comes back
// without "Password", and the login has to ask the user for it.
#include "MyRegistryIniFile.h"
#include "SecretStore.h"

#include <QString>
#include <QStringList>

// What became of a connection string's password on Write.
enum class TPasswordKeeping {
    NoPassword,  // the string held none (a local book, or a server book without one)
    Kept,        // it is in the secret store
    NotKept,     // the secret store refused it; the password is stored nowhere
};

class TBookList {
public:
    TBookList(TMyRegistryIniFile& Settings, ISecretStore& Secrets);

    // The registered names, as first spelt.
    QStringList Names();
    int Count();
    bool Contains(const QString& Name);

    // The registered connection string, with a server book's password filled
    // in from the secret store; empty when the name is not registered. A
    // string still stored with its password in the clear (written by hand or
    // by an older version) comes back unchanged, and its password is moved
    // into the secret store when that works.
    QString ConnectString(const QString& Name);

    // Registers or replaces a book. Throws ERegistryException when the
    // settings file cannot be written (then nothing is kept). The caller
    // should tell the user when the result is NotKept: the next login asks
    // for the password.
    TPasswordKeeping Write(const QString& Name, const QString& ConnectionString);

    // Unregisters a book and forgets its password; an unknown name is no error.
    void Remove(const QString& Name);

    // The settings store the list lives in.
    TMyRegistryIniFile& Settings() { return FSettings; }

    // The secret store key of a book's password.
    static QString SecretKey(const QString& Name);

private:
    TMyRegistryIniFile& FSettings;
    ISecretStore& FSecrets;
};

// The book list on AppSettings() and AppSecretStore().
TBookList AppBookList();
