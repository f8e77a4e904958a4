// Languages: the current language and its notifications, names and flags,
// the key table and the three-language rule.

#include "l10n/app_localizations.h"
#include "services/locale/locale_service.h"

#include <QSignalSpy>
#include <QTest>

using namespace velmo;

// Checks the language service and the text table behind it. LocaleService is one shared object, so
// a test that changes the language affects the ones after it unless cleanup() resets it.
// AppLocalizations objects are built for a given language and do not depend on the current one.
// The same three-language rule is checked twice, as a free function given the language and through
// the service's current language.
class TestLocale : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each data row as well, so a row such as "ar_DZ" does not leave its language to
    // the next one.
    void cleanup() { LocaleService::instance().reset(); }

    void startsInFrenchAndNotifiesOnlyOnChange()
    {
        auto &service = LocaleService::instance();
        QCOMPARE(service.currentLocale(), QStringLiteral("fr"));
        QVERIFY(!service.rightToLeft());
        QSignalSpy changed(&service, &LocaleService::localeChanged);

        // Choosing the language already in use must stay silent, or its listeners would refresh
        // their texts for nothing.
        service.changeLocale(QStringLiteral("fr"));
        QCOMPARE(changed.count(), 0);

        service.changeLocale(QStringLiteral("ar"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(service.currentLocale(), QStringLiteral("ar"));
        QVERIFY(service.rightToLeft());
        // The table returned by texts() has to follow the change, not just the language code.
        QCOMPARE(service.texts().value(QStringLiteral("welcome")).toString(),
                 QStringLiteral("مرحباً"));

        service.changeLocale(QStringLiteral("ar"));
        QCOMPARE(changed.count(), 1);

        service.changeLocale(QStringLiteral("fr"));
        QCOMPARE(changed.count(), 2);
        QVERIFY(!service.rightToLeft());
    }

    void namesAndFlags_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("flag");
        QTest::newRow("fr") << "fr"
                            << "Français"
                            << "🇫🇷";
        QTest::newRow("en") << "en"
                            << "English"
                            << "🇺🇸";
        QTest::newRow("ar") << "ar"
                            << "العربية"
                            << "🇸🇦";
        // A language outside the three gets the French name and flag, and so does an empty code.
        QTest::newRow("de") << "de"
                            << "Français"
                            << "🇫🇷";
        QTest::newRow("empty") << ""
                               << "Français"
                               << "🇫🇷";
    }

    void namesAndFlags()
    {
        QFETCH(QString, locale);
        const auto &service = LocaleService::instance();
        // The language is passed in, so these lookups work without changing the current one. QTEST
        // compares with the column named in its second argument.
        QTEST(service.getLanguageName(locale), "name");
        QTEST(service.getLanguageFlag(locale), "flag");
    }

    void threeLanguageRule_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ar") << "ar"
                            << "AR";
        QTest::newRow("en") << "en"
                            << "EN";
        QTest::newRow("fr") << "fr"
                            << "FR";
        QTest::newRow("any other") << "es"
                                   << "FR";
        // The part before the underscore decides, so "ar_DZ" is treated as Arabic and not as an
        // unknown language falling back to French.
        QTest::newRow("with country") << "ar_DZ"
                                      << "AR";
    }

    void threeLanguageRule()
    {
        QFETCH(QString, locale);
        // The texts "FR", "EN" and "AR" stand for the three translations, so the result shows
        // which argument was picked.
        QTEST(chooseText(locale, QStringLiteral("FR"), QStringLiteral("EN"), QStringLiteral("AR")),
              "expected");
        // The service must reach the same choice from its current language, also when that is one
        // it has no texts for, such as "es".
        LocaleService::instance().changeLocale(locale);
        QTEST(LocaleService::instance().choose(QStringLiteral("FR"), QStringLiteral("EN"),
                                               QStringLiteral("AR")),
              "expected");
    }

    void keyTableIsCompleteInEveryLanguage()
    {
        // The exact count makes an added or removed key show up here; update it together with the
        // table.
        QCOMPARE(AppLocalizations::keys().size(), 17);
        // The order of the languages is compared too. The extra parentheses keep the commas of the
        // list from splitting the macro's arguments.
        QCOMPARE(AppLocalizations::supportedLanguages(),
                 (QStringList{QStringLiteral("en"), QStringLiteral("fr"), QStringLiteral("ar")}));
        for (const QString &language : AppLocalizations::supportedLanguages()) {
            const AppLocalizations texts(language);
            for (const QString &key : AppLocalizations::keys()) {
                const QString text = texts.text(key);
                // A text equal to its key counts as missing, just like an empty one. The message
                // names the pair, for example "ar:checkout".
                QVERIFY2(!text.isEmpty() && text != key, qPrintable(language + ":" + key));
            }
        }
        QCOMPARE(AppLocalizations(QStringLiteral("en")).selectCategory(),
                 QStringLiteral("Select a category to start"));
        QCOMPARE(AppLocalizations(QStringLiteral("fr")).categories(), QStringLiteral("Catégories"));
        QCOMPARE(AppLocalizations(QStringLiteral("ar")).text(QStringLiteral("checkout")),
                 QStringLiteral("الدفع"));
        QCOMPARE(AppLocalizations(QStringLiteral("fr")).text(QStringLiteral("checkout")),
                 QStringLiteral("Commander"));
        QCOMPARE(AppLocalizations(QStringLiteral("en")).text(QStringLiteral("username")),
                 QStringLiteral("Username"));
    }

    void supportedLocales_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("supported");
        QTest::newRow("en") << "en" << true;
        QTest::newRow("fr") << "fr" << true;
        QTest::newRow("ar") << "ar" << true;
        QTest::newRow("en_US") << "en_US" << true;
        // German is reported as unsupported here, although the service still shows French for it:
        // the fallback does not make a language supported.
        QTest::newRow("de") << "de" << false;
    }

    void supportedLocales()
    {
        QFETCH(QString, locale);
        QTEST(AppLocalizations::isSupported(locale), "supported");
    }
};

// No window system is needed, since the tests compare texts and count signals.
QTEST_GUILESS_MAIN(TestLocale)
#include "tst_locale.moc"
