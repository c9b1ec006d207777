/*
 * Turns a job file into a JobDirectives record, line by line. Each line is first searched for the
 * output tag, which may stand anywhere in it; then, if its trimmed form begins with '#', it is
 * matched against the directive keywords. A seen flag for each directive with a value makes the
 * first occurrence stick, even when that value held no number. statusForCall later picks from the
 * parsed statuses by call index.
 */
#include "JobDirectives.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace {

std::string trimmed(const std::string& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    // isspace is undefined for negative values, which a plain char above 127 may have, hence the
    // cast.
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The value after "keyword" when the line starts with it, else nothing.
std::optional<std::string> valueOf(const std::string& line, const std::string& keyword)
{
    if (line.compare(0, keyword.size(), keyword) != 0)
        return std::nullopt;
    return trimmed(line.substr(keyword.size()));
}

std::vector<int32_t> numbersIn(const std::string& text)
{
    std::vector<int32_t> numbers;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        try {
            // stol reads leading digits and throws when there are none, so "18 x 0" gives 18 and
            // 0.
            numbers.push_back(static_cast<int32_t>(std::stol(word)));
        } catch (const std::exception&) {
            // a word that is no number is passed over
        }
    }
    return numbers;
}

std::optional<int32_t> firstNumberIn(const std::string& text)
{
    const std::vector<int32_t> numbers = numbersIn(text);
    if (numbers.empty())
        return std::nullopt;
    return numbers.front();
}

std::optional<std::string> tagIn(const std::string& line)
{
    static const std::string tag = "<pdf-output=";
    // Lowering works byte for byte, so a position in the lowered copy also fits the original line,
    // from which the path is cut with its case intact.
    const std::size_t at = lowered(line).find(tag);
    if (at == std::string::npos)
        return std::nullopt;
    const std::size_t close = line.find('>', at);
    if (close == std::string::npos)
        return std::nullopt;
    // For "<pdf-output=a\b>" at is 0, the tag has 12 characters and close is 15, so 3 characters
    // are taken and become "a/b".
    std::string path = line.substr(at + tag.size(), close - at - tag.size());
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

} // namespace

int32_t JobDirectives::statusForCall(std::size_t callIndex) const
{
    if (statuses.empty())
        return 0;
    // Statuses 18 18 0 answer 18 for indexes 0 and 1, then 0 from index 2 on. The empty test above
    // keeps size() - 1 from wrapping.
    return statuses[std::min(callIndex, statuses.size() - 1)];
}

JobDirectives readJobDirectives(const std::string& path)
{
    JobDirectives d;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return d;
    d.readable = true;

    bool statusSeen = false, resultSeen = false, sleepSeen = false, rerunSeen = false, vdebugSeen = false,
         tagSeen = false;
    std::string raw;
    while (std::getline(in, raw)) {
        if (!tagSeen) {
            if (auto tag = tagIn(raw)) {
                d.pdfOutput = *tag;
                tagSeen = true;
            }
        }
        // Trimming also drops the '\r' of a CRLF line, which would otherwise defeat the exact
        // comparisons below.
        const std::string line = trimmed(raw);
        if (line.empty() || line[0] != '#')
            continue;
        if (auto v = valueOf(line, "#status:"); v && !statusSeen) {
            d.statuses = numbersIn(*v);
            statusSeen = true;
        } else if (auto v = valueOf(line, "#result:"); v && !resultSeen) {
            d.result = firstNumberIn(*v);
            resultSeen = true;
        } else if (auto v = valueOf(line, "#sleep-ms:"); v && !sleepSeen) {
            d.sleepMs = std::max<int32_t>(0, firstNumberIn(*v).value_or(0));
            sleepSeen = true;
        } else if (auto v = valueOf(line, "#rerun-result:"); v && !rerunSeen) {
            d.rerunResult = firstNumberIn(*v);
            rerunSeen = true;
        } else if (auto v = valueOf(line, "#vdebug-result:"); v && !vdebugSeen) {
            d.vdebugResult = firstNumberIn(*v);
            vdebugSeen = true;
        } else if (line == "#create-output") {
            d.createOutput = true;
        } else if (line == "#no-trace-file") {
            d.noTraceFile = true;
        }
    }
    return d;
}
