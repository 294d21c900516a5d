#include "BookList.h"

#include "AppRegistry.h"
#include "ConnectionString.h"

#include <optional>

namespace {

constexpr QStringView NamePassword = u"Password";

// The name of one "Name=Value" piece, as the connection string parser sees
// it once the piece is trimmed; empty for a piece without "=".
QString EntryName(const QString& piece)
{
    const QString trimmed = piece.trimmed();
    const qsizetype eq = trimmed.indexOf(u'=');
    return eq < 0 ? QString() : trimmed.left(eq).trimmed();
}

bool IsEntry(const QString& piece, QStringView name)
{
    return EntryName(piece).compare(name, Qt::CaseInsensitive) == 0;
}

struct TSplitPassword {
    QString Rest;                     // the text without any "Password" entry
    std::optional<QString> Password;  // the first one's value, when there was one
};

TSplitPassword SplitPassword(const QString& text)
{
    TSplitPassword split;
    QStringList rest;
    for (const QString& piece : text.split(u';')) {
        if (IsEntry(piece, NamePassword)) {
            if (!split.Password) {
                const QString trimmed = piece.trimmed();
                split.Password = trimmed.mid(trimmed.indexOf(u'=') + 1);
            }
            continue;
        }
        rest.append(piece);
    }
    split.Rest = split.Password ? rest.join(u';') : text;
    return split;
}

bool IsServerBook(const QString& text)
{
    TConnectionStringUtil util;
    util.SetConnectionString(text);
    return util.GetValue(u"ServerType") == u"Server";
}

// The password goes where MakeConnectionString puts it: before "Database"
// and "Interbase".
QString WithPassword(const QString& text, const QString& password)
{
    QStringList pieces = text.split(u';');
    qsizetype at = pieces.size();
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (IsEntry(pieces[i], u"Database") || IsEntry(pieces[i], u"Interbase")) {
            at = i;
            break;
        }
    }
    pieces.insert(at, NamePassword.toString() + u'=' + password);
    return pieces.join(u';');
}

}  // namespace

TBookList::TBookList(TMyRegistryIniFile& Settings, ISecretStore& Secrets) : FSettings(Settings), FSecrets(Secrets) {}

QString TBookList::SecretKey(const QString& Name) { return RegKeys::DataBaseList + u'/' + Name.toCaseFolded(); }

QStringList TBookList::Names() { return FSettings.ReadSection(RegKeys::DataBaseList); }

int TBookList::Count() { return FSettings.SectionKeyCount(RegKeys::DataBaseList); }

bool TBookList::Contains(const QString& Name) { return FSettings.ValueExists(RegKeys::DataBaseList, Name); }

QString TBookList::ConnectString(const QString& Name)
{
    if (!Contains(Name)) return {};
    const QString stored = FSettings.ReadString(RegKeys::DataBaseList, Name, QString());
    if (!IsServerBook(stored)) return stored;

    const TSplitPassword split = SplitPassword(stored);
    if (split.Password) {
        // Kept in the clear: hand it over to the secret store, and take it
        // out of the file only once the store has it.
        if (!split.Password->isEmpty()) {
            try {
                FSecrets.Set(SecretKey(Name), *split.Password);
                FSettings.WriteString(RegKeys::DataBaseList, Name, split.Rest);
            } catch (const ESecretStoreError&) {
            } catch (const ERegistryException&) {
            }
        }
        return stored;
    }

    std::optional<QString> password;
    try {
        password = FSecrets.Get(SecretKey(Name));
    } catch (const ESecretStoreError&) {
        // No store: the login asks for the password.
    }
    if (!password || password->isEmpty()) return stored;
    return WithPassword(stored, *password);
}

TPasswordKeeping TBookList::Write(const QString& Name, const QString& ConnectionString)
{
    const TSplitPassword split = SplitPassword(ConnectionString);
    FSettings.WriteString(RegKeys::DataBaseList, Name, split.Rest);

    auto forget = [&] {
        // A password left behind would be filled into this book's next string.
        try {
            FSecrets.Remove(SecretKey(Name));
        } catch (const ESecretStoreError&) {
        }
    };
    if (IsServerBook(ConnectionString) && split.Password && !split.Password->isEmpty()) {
        try {
            FSecrets.Set(SecretKey(Name), *split.Password);
            return TPasswordKeeping::Kept;
        } catch (const ESecretStoreError&) {
            forget();
            return TPasswordKeeping::NotKept;
        }
    }
    forget();
    return TPasswordKeeping::NoPassword;
}

void TBookList::Remove(const QString& Name)
{
    FSettings.DeleteKey(RegKeys::DataBaseList, Name);
    try {
        FSecrets.Remove(SecretKey(Name));
    } catch (const ESecretStoreError&) {
    }
}

TBookList AppBookList() { return TBookList(AppSettings(), AppSecretStore()); }
