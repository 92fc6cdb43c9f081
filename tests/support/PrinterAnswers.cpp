/*
 * Builds the byte rules the test printers reply with, plus a UDP configuration reply;
 * PrinterAnswerRules makes the list and both AddPrinterAnswers overloads only pass each rule to
 * the printer's AddRule.
 */
#include "support/PrinterAnswers.h"

#include <cstring>

#include "support/FakePrinter.h"
#include "support/PtyPrinter.h"

namespace quorvane_test {

const char *const kFakePrinterModel = "QV-FAKE-58";

std::string ReadyStatus() { return std::string(4, '\x12'); }

Bytes UdpConfigReply(const Bytes &sent, unsigned int rest, unsigned int macOffset)
{
    // sent must hold at least macOffset + 6 bytes and at least 10, and macOffset + 6 must not
    // exceed rest + 14; rest = 20 gives a 34-byte reply whose bytes 10 to 13 are 00 00 00 14, high
    // byte first.
    Bytes r(rest + 14, 0x00);
    memcpy(r.data(), "EPSONs", 6);
    memcpy(r.data() + 6, sent.data() + 6, 4);
    r[10] = static_cast<unsigned char>(rest >> 24);
    r[11] = static_cast<unsigned char>(rest >> 16);
    r[12] = static_cast<unsigned char>(rest >> 8);
    r[13] = static_cast<unsigned char>(rest);
    memcpy(r.data() + macOffset, sent.data() + macOffset, 6);
    return r;
}

namespace {

std::string WithId(const char *head, size_t size, uint32_t id)
{
    std::string bytes(head, size);
    // Appends the id low byte first: 0x01020304 adds 04 03 02 01.
    for (int shift = 0; shift < 32; shift += 8)
        bytes += static_cast<char>(id >> shift);
    return bytes;
}

} // namespace

std::string PrintResultRequest(uint32_t id)
{
    const char head[] = {0x1D, 0x28, 0x48, 0x06, 0x00, 0x30, 0x30};
    return WithId(head, sizeof(head), id);
}

std::string PrintResultAnswer(uint32_t id, unsigned char x)
{
    const char head[] = {0x37, 0x22};
    return WithId(head, sizeof(head), id) + static_cast<char>(x);
}

std::vector<AnswerRule> PrinterAnswerRules(const std::string &status)
{
    std::vector<AnswerRule> rules;
    for (int n = 1; n <= 4; ++n) {
        const char request[] = {0x10, 0x04, static_cast<char>(n)};
        // A status shorter than four bytes gives 0x12 for every n instead of reading past its end.
        const char answer = status.size() >= 4 ? status[static_cast<size_t>(n - 1)] : '\x12';
        rules.push_back(AnswerRule{std::string(request, 3), std::string(1, answer)});
    }
    // Only ids 0 to 9 get a rule; a request with any other id gets no reply.
    for (uint32_t id = 0; id < 10; ++id)
        rules.push_back(AnswerRule{PrintResultRequest(id), PrintResultAnswer(id)});
    const char model[] = {0x1F, 0x28, 0x4C, 0x02, 0x00, 0x72, 0x41};
    // std::string(1, '\0') is needed because the model literal alone would end before the
    // terminating zero byte.
    rules.push_back(AnswerRule{std::string(model, sizeof(model)), std::string(kFakePrinterModel) + std::string(1, '\0')});
    return rules;
}

void AddPrinterAnswers(FakePrinter &printer, const std::string &status)
{
    for (const AnswerRule &r : PrinterAnswerRules(status))
        printer.AddRule(r.when, r.reply);
}

void AddPrinterAnswers(PtyPrinter &printer, const std::string &status)
{
    for (const AnswerRule &r : PrinterAnswerRules(status))
        printer.AddRule(r.when, r.reply);
}

} // namespace quorvane_test
