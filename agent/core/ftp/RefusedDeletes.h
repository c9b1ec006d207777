#pragma once
#include "RemoteFacts.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

// Files that this agent handled but whose delete the server refused: they are not handled
// again while they stay as they were (the same name, size and time, or the same bytes where
// the server does not state both), so a server without delete rights does not get its files
// printed on every pass. Kept in a small file of our own, so that the next copy of the agent
// (a self-restart) knows them too. Window thread only.
class RefusedDeletes {
public:
    // stateFile: native path of the file that keeps the list; empty keeps it in memory only.
    explicit RefusedDeletes(QString stateFile = {});

    // True where the facts alone tell a file written again from the one handled: a size and
    // a time. Otherwise the bytes of the handled download must be kept to tell it.
    static bool tellsRewrite(const RemoteFacts& facts);

    bool contains(const QString& name) const { return m_entries.contains(name); }
    // True when the server states size and time for the file, now and when the delete was
    // refused, and they are the same. False for a file that changed, which is forgotten; also
    // false where the facts cannot tell, and then the file is kept for sameBytes() when its
    // bytes were kept, else forgotten.
    bool unchanged(const QString& name, const RemoteFacts& facts);
    // Where the facts cannot tell: true when the download brought the bytes handled before.
    // False for other bytes, which are forgotten.
    bool sameBytes(const QString& name, const QByteArray& digest);
    void remember(const QString& name, const RemoteFacts& facts, const QByteArray& digest);
    // Forgets every file that the latest listing no longer shows.
    void keepOnly(const QStringList& listed);

private:
    struct Entry {
        RemoteFacts facts;
        QByteArray digest;
    };
    void load();
    void save() const;

    QString m_stateFile;
    QHash<QString, Entry> m_entries;
};
