<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ar" sourcelanguage="fr">
<context>
    <name>RouteErrorPage</name>
    <message>
        <source>Page introuvable</source>
        <translation>الصفحة غير موجودة</translation>
    </message>
    <message>
        <source>Accueil</source>
        <translation>الرئيسية</translation>
    </message>
</context>
</TS>
