#include "services/http/request_framer.h"

#include <algorithm>
#include <cstring>

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t'; }

// The characters of a method or a header name.
bool isTokenChar(char c)
{
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
        return true;
    return c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool isToken(QByteArrayView text) { return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), isTokenChar); }

// "METHOD target HTTP/d.d" with single spaces: the one form that the HTTP reader reads as we do
// (it skips runs of blanks and takes a tab or a stray word its own way, or closes on it).
bool isRequestLine(QByteArrayView line)
{
    const qsizetype first = line.indexOf(' ');
    const qsizetype last = line.lastIndexOf(' ');
    if (first <= 0 || last <= first + 1 || !isToken(line.first(first)))
        return false;
    const QByteArrayView target = line.sliced(first + 1, last - first - 1);
    if (std::any_of(target.cbegin(), target.cend(), [](char c) { return uchar(c) <= 0x20 || uchar(c) == 0x7f; }))
        return false;
    const QByteArrayView version = line.sliced(last + 1);
    return version.size() == 8 && version.startsWith("HTTP/") && version[5] >= '0' && version[5] <= '9' && version[6] == '.' &&
           version[7] >= '0' && version[7] <= '9';
}

QByteArrayView trimmed(QByteArrayView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// 1*DIGIT with a sane bound; -1 for anything else (a sign, a list, blanks inside, empty).
qint64 plainDecimal(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > 15)
        return -1;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// A chunk-size line: hex digits, then optional extensions after ';'. -1 when not that.
qint64 chunkSize(QByteArrayView line)
{
    const qsizetype semicolon = line.indexOf(';');
    const QByteArrayView digits = trimmed(semicolon < 0 ? line : line.first(semicolon));
    if (digits.isEmpty() || digits.size() > 10)
        return -1;
    qint64 value = 0;
    for (const char c : digits) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

// "HTTP/1.0" and older; anything that is not "HTTP/<digit>.<digit>" is left to the HTTP reader.
bool belowHttp11(QByteArrayView version)
{
    if (version.size() != 8 || !version.startsWith("HTTP/") || version[6] != '.')
        return false;
    const char major = version[5];
    const char minor = version[7];
    if (major < '0' || major > '9' || minor < '0' || minor > '9')
        return false;
    return major == '0' || (major == '1' && minor == '0');
}

}  // namespace

RequestFramer::Verdict RequestFramer::feed(const char* data, qsizetype size)
{
    while (size > 0) {
        if (m_state == State::Closed)
            return Verdict::Closes;
        // Only a chunked body's framing can take a request past this.
        if (m_fed - m_requestStart > m_maxHeadBytes + m_maxBodyBytes)
            return Verdict::BodyTooLarge;
        if (m_state == State::Body || m_state == State::ChunkData) {
            const qsizetype take = qsizetype(std::min<qint64>(m_remaining, size));
            data += take;
            size -= take;
            m_fed += take;
            m_remaining -= take;
            if (m_remaining == 0) {
                if (m_state == State::Body)
                    finishRequest();
                else
                    m_state = State::ChunkDataEnd;
            }
            continue;
        }
        const char* newline = static_cast<const char*>(std::memchr(data, '\n', size_t(size)));
        const qsizetype take = newline ? qsizetype(newline - data) + 1 : size;
        m_headBytes += take;
        m_fed += take;
        if (!newline) {
            m_line.append(data, take);
            // The HTTP reader takes the two bytes after chunk data or after the last chunk as
            // their line end, whatever they are, and answers on them: anything but CRLF is
            // refused at its first byte.
            if ((m_state == State::ChunkDataEnd || m_state == State::Trailers) && m_line != "\r")
                return Verdict::Malformed;
            if (m_line.size() > m_maxHeadBytes || m_headBytes > m_maxHeadBytes)
                return Verdict::HeadTooLarge;
            break;
        }
        if (m_headBytes > m_maxHeadBytes)
            return Verdict::HeadTooLarge;
        // A whole line in this arrival is looked at where it lies; a split one is put together.
        QByteArrayView line(data, take - 1);
        if (!m_line.isEmpty()) {
            m_line.append(line);
            line = m_line;
        }
        const bool crlf = line.endsWith('\r');
        if (crlf)
            line.chop(1);
        data += take;
        size -= take;
        // A lone CR inside a line, or a chunk line ended by a bare LF, is read otherwise by the
        // HTTP reader (it reads the two bytes after chunk data blindly as the line end).
        const bool chunkLine = m_state == State::ChunkSize || m_state == State::ChunkDataEnd || m_state == State::Trailers;
        if (line.contains('\r') || (chunkLine && !crlf))
            return Verdict::Malformed;
        const Verdict v = takeLine(line);
        m_line.clear();
        if (v != Verdict::Ok)
            return v;
    }
    if (m_state == State::Closed)
        return Verdict::Closes;
    if (m_fed - m_requestStart > m_maxHeadBytes + m_maxBodyBytes)
        return Verdict::BodyTooLarge;
    return Verdict::Ok;
}

RequestFramer::Verdict RequestFramer::takeLine(QByteArrayView line)
{
    switch (m_state) {
    case State::Start:
        if (line.isEmpty()) {
            // Empty lines before a request line are allowed.
            m_headBytes = 0;
            return Verdict::Ok;
        }
        if (!isRequestLine(line))
            return Verdict::Malformed;
        m_contentLength = -1;
        m_fields = 0;
        m_chunked = false;
        m_transferEncoding = false;
        m_closeToken = false;
        m_keepAliveToken = false;
        m_expectContinue = false;
        m_upgrade = false;
        m_kept.clear();
        m_keptCount = 0;
        m_state = State::Headers;
        {
            // "METHOD target HTTP/x.y"; what the HTTP reader makes of a stranger line is its own.
            const qsizetype first = line.indexOf(' ');
            const qsizetype last = line.lastIndexOf(' ');
            m_http10 = last > first && first >= 0 && belowHttp11(line.sliced(last + 1));
            m_http11 = last > first && first >= 0 && line.sliced(last + 1) == "HTTP/1.1";
            if (!m_headCheck && !m_keepHeads)
                return Verdict::Ok;
            m_method = first < 0 ? line.toByteArray() : line.first(first).toByteArray();
            m_target = first < 0 ? QByteArray() : line.sliced(first + 1, (last > first ? last : line.size()) - first - 1).toByteArray();
        }
        return Verdict::Ok;
    case State::Headers:
        if (!line.isEmpty())
            return headerLine(line);
        if (m_transferEncoding && m_contentLength >= 0)
            return Verdict::Malformed;
        if (m_transferEncoding && !m_chunked)
            return Verdict::Malformed;
        m_closes = m_closeAlways || m_closeToken || (m_http10 && !m_keepAliveToken);
        if (m_headCheck || m_keepHeads)
            m_head = RequestHead{m_method, m_target, m_contentLength, m_chunked, m_closes, m_http11, m_upgrade, m_kept, m_keptCount};
        if (m_headCheck && !m_headCheck(m_head))
            return Verdict::Refused;
        if (m_contentLength > m_maxBodyBytes)
            return Verdict::BodyTooLarge;
        // From here each chunk line and then the trailers have the limit to themselves.
        m_headBytes = 0;
        // An HTTP/1.0 client cannot ask for it: the expectation is ignored.
        m_continueOwed = m_expectContinue && !m_http10 && (m_chunked || m_contentLength > 0);
        m_bodyStart = m_fed;
        if (m_chunked) {
            m_bodyBytes = 0;
            m_state = State::ChunkSize;
        } else if (m_contentLength > 0) {
            m_remaining = m_contentLength;
            m_state = State::Body;
        } else {
            finishRequest();
        }
        return Verdict::Ok;
    case State::ChunkSize: {
        const qint64 size = chunkSize(line);
        if (size < 0)
            return Verdict::Malformed;
        m_headBytes = 0;
        m_bodyBytes += size;
        if (m_bodyBytes > m_maxBodyBytes)
            return Verdict::BodyTooLarge;
        if (size == 0) {
            m_state = State::Trailers;
        } else {
            m_remaining = size;
            m_state = State::ChunkData;
        }
        return Verdict::Ok;
    }
    case State::ChunkDataEnd:
        if (!line.isEmpty())
            return Verdict::Malformed;
        m_headBytes = 0;
        m_state = State::ChunkSize;
        return Verdict::Ok;
    case State::Trailers:
        // The HTTP reader takes no trailer: it reads two bytes after the last chunk and
        // the rest of the trailer as the next request.
        if (!line.isEmpty())
            return Verdict::Malformed;
        finishRequest();
        return Verdict::Ok;
    case State::Body:
    case State::ChunkData:
    case State::Closed:
        break;
    }
    return Verdict::Ok;
}

RequestFramer::Verdict RequestFramer::headerLine(QByteArrayView line)
{
    // An obsolete folded continuation of the previous header.
    if (isSpace(line[0]))
        return Verdict::Malformed;
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return Verdict::Malformed;
    const QByteArrayView name = line.first(colon);
    // The HTTP reader drops the whole head over one name outside the token characters, or over
    // more fields than it takes: it would then read no key and no length.
    if (!isToken(name) || ++m_fields > kMaxFields)
        return Verdict::Malformed;
    const QByteArrayView value = trimmed(line.sliced(colon + 1));
    if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
        const qint64 length = plainDecimal(value);
        // A repeated one is refused even with the same value: the HTTP reader refuses it too,
        // and a refused head must get its answer here.
        if (length < 0 || m_contentLength >= 0)
            return Verdict::Malformed;
        m_contentLength = length;
    } else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
        // The HTTP reader looks at the first one only.
        if (m_transferEncoding)
            return Verdict::Malformed;
        m_transferEncoding = true;
        const qsizetype comma = value.lastIndexOf(',');
        m_chunked = trimmed(comma < 0 ? value : value.sliced(comma + 1)).compare("chunked", Qt::CaseInsensitive) == 0;
    } else if (m_keepHeads && name.compare(m_keptName, Qt::CaseInsensitive) == 0) {
        // Only the blanks before it are dropped: a value with blanks after it is kept as sent.
        QByteArrayView sent = line.sliced(colon + 1);
        while (!sent.isEmpty() && isSpace(sent.front()))
            sent = sent.sliced(1);
        m_kept = sent.toByteArray();
        ++m_keptCount;
    } else if (name.compare("Expect", Qt::CaseInsensitive) == 0) {
        m_expectContinue = m_expectContinue || value.compare("100-continue", Qt::CaseInsensitive) == 0;
    } else if (name.compare("Upgrade", Qt::CaseInsensitive) == 0) {
        m_upgrade = true;
    } else if (name.compare("Connection", Qt::CaseInsensitive) == 0) {
        // A list of options, possibly over several header lines.
        for (qsizetype at = 0; at <= value.size();) {
            qsizetype comma = value.indexOf(',', at);
            if (comma < 0)
                comma = value.size();
            const QByteArrayView option = trimmed(value.sliced(at, comma - at));
            m_closeToken = m_closeToken || option.compare("close", Qt::CaseInsensitive) == 0;
            m_keepAliveToken = m_keepAliveToken || option.compare("keep-alive", Qt::CaseInsensitive) == 0;
            at = comma + 1;
        }
    }
    return Verdict::Ok;
}

void RequestFramer::finishRequest()
{
    if (m_keepHeads)
        m_complete.push_back(CompleteRequest{m_requestStart, m_fed, m_chunked || m_contentLength > 0, std::move(m_head)});
    m_head = {};
    m_continueOwed = false;
    m_requestStart = m_fed;
    m_state = m_closes ? State::Closed : State::Start;
    m_headBytes = 0;
    ++m_completed;
}
