/*
 * Finds IPv4 addresses as dotted text, either by resolving a name or by walking this computer's
 * network interfaces. Both walks keep the last usable entry, so the system's order decides which
 * address wins.
 */
#include "platform/HostAddress.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace platform {

namespace {
QString dotted(const in_addr& address)
{
    char text[INET_ADDRSTRLEN] = {};
    if (!::inet_ntop(AF_INET, &address, text, sizeof text))
        return {};
    return QString::fromLatin1(text);
}
} // namespace

QString ResolveHostAddress(const QString& name)
{
    const QByteArray host = name.trimmed().toUtf8();
    // A zero byte inside the name would end the C string early and look up a shorter name.
    if (host.isEmpty() || host.contains('\0'))
        return {};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // One socket type, or the answer would repeat each address for every type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* answer = nullptr;
    if (::getaddrinfo(host.constData(), nullptr, &hints, &answer) != 0 || !answer)
        return {};
    QString last;
    for (const addrinfo* entry = answer; entry; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addr)
            last = dotted(reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr);
    }
    ::freeaddrinfo(answer);
    return last;
}

QString LocalAddress()
{
    // The interfaces themselves: a look-up of the host name answers 127.0.1.1 on Debian.
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0)
        return QStringLiteral("127.0.0.1");
    QString last;
    for (const ifaddrs* entry = interfaces; entry; entry = entry->ifa_next) {
        // An interface may have no address at all, so the pointer is tested before its family.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        if ((entry->ifa_flags & IFF_LOOPBACK) || !(entry->ifa_flags & IFF_UP))
            continue;
        const in_addr address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
        if ((ntohl(address.s_addr) >> 24) == 127)
            continue;
        const QString text = dotted(address);
        if (!text.isEmpty())
            last = text;
    }
    ::freeifaddrs(interfaces);
    return last.isEmpty() ? QStringLiteral("127.0.0.1") : last;
}

} // namespace platform
