// SPDX-License-Identifier: GPL-3.0-or-later
#include "Fonts.h"

#include <QFontDatabase>
#include <QStringList>
#include <qpa/qplatformfontdatabase.h>

#include <map>
#include <tuple>

namespace orvik::fonts {

void nameStandIns()
{
    // Liberation Sans has Arial's widths; it is also the nearest in width to Tahoma and
    // MS Sans Serif of the fonts every desktop has, so captions keep to their boxes.
    const QStringList standIns{QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")};
    const QStringList families = QFontDatabase::families();
    for (const char *name : {"Tahoma", "MS Sans Serif", "Arial"}) {
        const QString family = QLatin1String(name);
        if (families.contains(family, Qt::CaseInsensitive))
            continue;
        for (const QString &installed : standIns) {
            if (families.contains(installed, Qt::CaseInsensitive)) {
                // Once per run: a second name given to the same family is not added again.
                QPlatformFontDatabase::registerAliasToFontFamily(installed, family);
                break;
            }
        }
    }
}

QFont pixelFont(const QString &family, int pixels, bool bold)
{
    static std::map<std::tuple<QString, int, bool>, QFont> built;
    const auto key = std::make_tuple(family, pixels, bold);
    if (const auto found = built.find(key); found != built.end())
        return found->second;
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setHintingPreference(QFont::PreferFullHinting);
    return built.emplace(key, font).first->second;
}

QFont dialogFont()
{
    static const QFont font = [] {
        QFont f(QStringLiteral("MS Sans Serif"));
        f.setPointSize(8);
        return f;
    }();
    return font;
}

} // namespace orvik::fonts
