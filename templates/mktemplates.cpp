// Writes the suite's template databases at build time.
#include "Templates.h"

#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    // Exactly two arguments are taken, the data-file directory first; a wrong count exits with 2,
    // apart from 1, which means the templates could not be written.
    if (argc != 3) {
        std::fprintf(stderr, "usage: mktemplates KVDBS_DIR PROGRAM_DIR\n");
        return 2;
    }
    dao::DbError error;
    if (!templates::writeTemplateFiles(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), &error)) {
        std::fprintf(stderr, "mktemplates: %s (%d) %s\n", qPrintable(error.text), error.number,
                     qPrintable(error.engineText));
        return 1;
    }
    return 0;
}
