/*
 * Remembers whether the last attempt failed, and how, so that only changes count as news.
 */
#include "log/TroubleSeries.h"

bool TroubleSeries::failed(const QString& kind)
{
    const bool news = !m_failing || kind != m_kind;
    m_failing = true;
    m_kind = kind;
    return news;
}

bool TroubleSeries::recovered()
{
    const bool news = m_failing;
    m_failing = false;
    m_kind.clear();
    return news;
}
