// Writes the demo document root that scripts/run serves on the content
// server's address:
//   corvale/ndata.rar, corvale/adata.rar  LZARI-packed catalogues (pic_new)
//   corvale/pics/*.jpg                     the pictures their URLT columns name
//   corvale/music/*.mp3                    the songs of some categories (UMP3), made with sox
//   corvale/dt.rar, corvale/first.jpg      the update description (status lines,
//                                          first picture; no program update)
// Usage: mirvex_demo_content ROOT [BASE_URL]   (BASE_URL: http://127.0.0.1:8080)
#include "CatalogueBuilder.h"
#include "LzariPacker.h"
#include "SongMaker.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Category {
    const char* T1;
    const char* T2;
    const char* Slug; // ASCII stem of the picture file names
    int Count;
    int Hue;          // 0..359: the colour family of its pictures
    const char* Description;
};

struct Catalogue {
    const char* Name; // "ndata" or "adata"
    std::int64_t FirstId;
    std::vector<Category> Categories;
};

const std::vector<Catalogue>& Catalogues()
{
    static const std::vector<Catalogue> all = {
        {"ndata", 1, {
            {"风景", "山水", "shanshui", 10, 200, "青山绿水，云雾缭绕的第%1幅山水。"},
            {"风景", "花草", "huacao", 8, 320, "春日花开，第%1幅花草小景。"},
            {"城市", "夜景", "yejing", 9, 250, "灯火通明的城市夜色，第%1幅。"},
            {"城市", "街道", "jiedao", 6, 30, "清晨安静的街道，第%1幅。"},
        }},
        {"adata", 1001, {
            {"动物", "猫", "mao", 12, 40, "慵懒的小猫，第%1幅。"},
            {"动物", "鸟", "niao", 7, 120, "枝头的小鸟，第%1幅。"},
        }},
    };
    return all;
}

// The categories that have a song, and the pitch of its tone (Hz).
int SongPitch(const Category& c)
{
    static const struct {
        const char* Slug;
        int Pitch;
    } songs[] = {{"shanshui", 440}, {"yejing", 330}, {"mao", 523}};
    for (const auto& song : songs)
        if (std::string(song.Slug) == c.Slug) return song.Pitch;
    return 0;
}

QString PictureName(const Category& c, int n)
{
    return QString("%1-%2.jpg").arg(c.Slug).arg(n, 2, 10, QChar('0'));
}

// A 1280 x 800 picture: a diagonal gradient in the category's colours, a few
// translucent shapes placed by the picture's number, and the category name.
QImage DrawPicture(const Category& c, int n)
{
    QImage image(1280, 800, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const int hue = (c.Hue + n * 9) % 360;
    QLinearGradient gradient(0, 0, 1280, 800);
    gradient.setColorAt(0, QColor::fromHsv(hue, 160, 240));
    gradient.setColorAt(1, QColor::fromHsv((hue + 60) % 360, 220, 70));
    p.fillRect(image.rect(), gradient);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 6; ++i) {
        const int k = n * 7 + i * 13;
        p.setBrush(QColor::fromHsv((hue + 40 * i) % 360, 200, 255, 90));
        const QRect box((k * 97) % 1100, (k * 53) % 650, 120 + (k * 31) % 260, 120 + (k * 17) % 200);
        if (i % 2 == 0) p.drawEllipse(box);
        else p.drawRoundedRect(box, 24, 24);
    }
    p.setPen(Qt::white);
    QFont font("WenQuanYi Micro Hei");
    font.setPixelSize(96);
    p.setFont(font);
    p.drawText(image.rect(), Qt::AlignCenter,
               QString::fromUtf8(c.T1) + " · " + QString::fromUtf8(c.T2) + "\n" + QString::number(n));
    return image;
}

void WriteCatalogue(const Catalogue& cat, const QString& root, const QString& baseUrl)
{
    std::vector<testsupport::CatalogueRow> rows;
    std::int64_t id = cat.FirstId;
    for (const Category& c : cat.Categories) {
        const int pitch = SongPitch(c);
        const QString song = QString("%1.mp3").arg(c.Slug);
        if (pitch) testsupport::MakeSong((root + "/corvale/music/" + song).toStdString(), 4.0, pitch);
        for (int n = 1; n <= c.Count; ++n) {
            const QString name = PictureName(c, n);
            if (!DrawPicture(c, n).save(root + "/corvale/pics/" + name, "JPG", 85))
                throw std::runtime_error("cannot write picture " + name.toStdString());
            testsupport::CatalogueRow row;
            row.ID = id++;
            row.T1 = c.T1;
            row.T2 = c.T2;
            row.KT = QString::fromUtf8(c.Description).arg(n).toStdString();
            row.URLT = (baseUrl + "/corvale/pics/" + name).toStdString();
            // The category's song on its first row: one download per category.
            if (pitch && n == 1) row.UMP3 = (baseUrl + "/corvale/music/" + song).toStdString();
            rows.push_back(row);
        }
    }
    const std::string base = (root + "/corvale/" + cat.Name).toStdString();
    testsupport::BuildCatalogue(base + ".sqb", rows);
    testsupport::PackLzariFile(base + ".sqb", base + ".rar");
    std::filesystem::remove(base + ".sqb");
}

// The update description: where it and the catalogues are, three status
// lines and a first picture with its text. It announces no program, so the
// demo never downloads one.
void WriteUpdateDescription(const QString& root, const QString& baseUrl)
{
    const Category welcome{"欢迎", "Qorim", "first", 1, 170, ""};
    if (!DrawPicture(welcome, 1).save(root + "/corvale/first.jpg", "JPG", 85))
        throw std::runtime_error("cannot write the first picture");
    const QString text = QString(
        "[main]\nver=1001\nurl=%1/corvale/dt.rar\nname=dt.rar\n"
        "[DB]\nver=1001\nurl=%1/corvale/ndata.rar\nurl1=%1/corvale/adata.rar\n"
        "[FIRST_PIC]\nver=1001\nname=sp.jpg\nurl=%1/corvale/first.jpg\n"
        "text=欢迎使用Qorim：左边选一个分类，图片马上就来。\n"
        "[status]\ntext0=欢迎使用Qorim图片浏览器\ntext1=每天都有新图片，点击左侧分类即可浏览\n"
        "text2=双击图片全屏显示，按Esc键返回\n").arg(baseUrl);
    QFile file(root + "/corvale/dt.rar");
    const QByteArray bytes = text.toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write the update description");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s ROOT [BASE_URL]\n", argv[0]);
        return 2;
    }
    // Fonts for the drawn text need a GUI application; no window is shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString root = QString::fromLocal8Bit(argv[1]);
    QString baseUrl = argc == 3 ? QString::fromLocal8Bit(argv[2]) : QString("http://127.0.0.1:8080");
    while (baseUrl.endsWith('/')) baseUrl.chop(1);
    try {
        if (!QDir().mkpath(root + "/corvale/pics") || !QDir().mkpath(root + "/corvale/music")) throw std::runtime_error("cannot create the root");
        for (const Catalogue& cat : Catalogues()) WriteCatalogue(cat, root, baseUrl);
        WriteUpdateDescription(root, baseUrl);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mirvex_demo_content: %s\n", e.what());
        return 1;
    }
    std::printf("demo content written to %s\n", argv[1]);
    return 0;
}
