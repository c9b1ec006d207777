#pragma once
#include <QString>
#include <QtGlobal>
#include <optional>

// What a server states about one of its files: its size in bytes (SIZE) and its modification
// time as the server writes it (MDTM). Either is missing where the server does not say.
struct RemoteFacts {
    std::optional<qint64> size;
    QString modified;

    bool operator==(const RemoteFacts& other) const = default;
};
