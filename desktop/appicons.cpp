// Renders the program's icon for the desktop's icon theme at build time:
//   zelm_appicons <folder> <name> <size>...
// writes <folder>/<size>x<size>/apps/<name>.png for each size, drawn from the
// same mark as the window icon, so every size is sharp rather than scaled.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <cstdlib>

#include "brandmark.h"

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <folder> <name> <size>...\n", argv[0]);
        return 1;
    }
    const QString sFolder = QString::fromLocal8Bit(argv[1]);
    const QString sName = QString::fromLocal8Bit(argv[2]);
    for (int i = 3; i < argc; ++i) {
        const int lSize = std::atoi(argv[i]);
        if (lSize < 16 || lSize > 1024) {
            std::fprintf(stderr, "%s: bad size %s\n", argv[0], argv[i]);
            return 1;
        }
        QImage oImg(lSize, lSize, QImage::Format_ARGB32_Premultiplied);
        oImg.fill(Qt::transparent);
        {
            QPainter p(&oImg);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.scale(lSize / 32.0, lSize / 32.0);
            DrawKMark(p, QRectF(0, 0, 32, 32));
        }
        const QString sDir = QStringLiteral("%1/%2x%2/apps").arg(sFolder).arg(lSize);
        const QString sPath = sDir + QLatin1Char('/') + sName + QStringLiteral(".png");
        if (!QDir().mkpath(sDir) || !oImg.convertToFormat(QImage::Format_ARGB32).save(sPath, "PNG")) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(sPath));
            return 1;
        }
    }
    return 0;
}
