// libFuzzer target for the dialect translator: bytes as UTF-8 statements.
// Half of the inputs are also taken as a mutation of one of the program's
// own statements, so the deep paths are reached without a seed corpus.

#include "../sql/ProgramStatements.h"
#include "TranslatorCheck.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzzcheck::TranslatorCheck check;
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    QString fault = check.check(input);
    if (fault.isEmpty() && size >= 4) {
        std::seed_seq seed(data, data + 4);
        std::mt19937 rng(seed);
        const auto& base = sqltest::kStatements[rng() % std::size(sqltest::kStatements)];
        fault = check.check(fuzzcheck::mutate(QString::fromUtf8(base.input), rng));
    }
    if (!fault.isEmpty()) {
        std::fprintf(stderr, "translator fault: %s\n", fault.toUtf8().constData());
        std::abort();
    }
    return 0;
}
