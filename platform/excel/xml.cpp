#include "internal.h"

#include <QDir>

namespace zv::excel {

QHash<QString, QString> readRelationships(const QByteArray& xml, const QString& folder) {
    QHash<QString, QString> targets;
    QXmlStreamReader reader(xml);
    reader.setNamespaceProcessing(false);
    reader.readNextStartElement();
    while (reader.readNextStartElement()) {
        const auto a = reader.attributes();
        QString target = a.value("Target").toString();
        target = target.startsWith('/') ? target.mid(1) : QDir::cleanPath(folder + target);
        targets.insert(a.value("Id").toString(), target);
        reader.skipCurrentElement();
    }
    return targets;
}

QStringView localName(const QXmlStreamReader& reader) {
    const QStringView name = reader.qualifiedName();
    const auto colon = name.lastIndexOf(u':');
    return colon < 0 ? name : name.mid(colon + 1);
}

QString captureElement(QXmlStreamReader& reader) {
    QString xml;
    QXmlStreamWriter writer(&xml);
    int depth = 0;
    do {
        switch (reader.tokenType()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            writer.writeStartElement(reader.qualifiedName().toString());
            for (const auto& ns : reader.namespaceDeclarations())
                writer.writeAttribute(ns.prefix().isEmpty() ? QStringLiteral("xmlns")
                                                            : "xmlns:" + ns.prefix().toString(),
                                      ns.namespaceUri().toString());
            for (const auto& attribute : reader.attributes())
                writer.writeAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            writer.writeEndElement();
            break;
        case QXmlStreamReader::Characters:
            writer.writeCharacters(reader.text().toString());
            break;
        default:
            break;
        }
        if (depth == 0)
            break;
        reader.readNext();
    } while (!reader.atEnd());
    return xml;
}

void writeCaptured(QXmlStreamWriter& writer, const QString& xml) {
    QXmlStreamReader reader(xml);
    reader.setNamespaceProcessing(false);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            writer.writeStartElement(reader.qualifiedName().toString());
            for (const auto& attribute : reader.attributes())
                writer.writeAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
            break;
        case QXmlStreamReader::EndElement:
            writer.writeEndElement();
            break;
        case QXmlStreamReader::Characters:
            writer.writeCharacters(reader.text().toString());
            break;
        default:
            break;
        }
    }
}

QString elementText(QXmlStreamReader& reader) {
    QString text;
    int depth = 1;
    while (depth > 0 && !reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::Characters:
            text += reader.text();
            break;
        default:
            break;
        }
    }
    return text;
}

QString readRichText(QXmlStreamReader& reader) {
    QString text;
    while (reader.readNextStartElement()) {
        const QStringView name = localName(reader);
        if (name == u"t") {
            text += elementText(reader);
        } else if (name == u"r") {
            while (reader.readNextStartElement())
                if (localName(reader) == u"t")
                    text += elementText(reader);
                else
                    reader.skipCurrentElement();
        } else {
            reader.skipCurrentElement(); // phonetic runs and properties
        }
    }
    return text;
}

void SharedStrings::read(QXmlStreamReader& reader) {
    reader.readNextStartElement();
    while (reader.readNextStartElement()) {
        utf8_ += readRichText(reader).toUtf8();
        ends_.push_back(utf8_.size());
    }
}

QString SharedStrings::at(qsizetype index) const {
    if (index < 0 || index >= size())
        return {};
    const qsizetype start = index == 0 ? 0 : ends_[index - 1];
    return QString::fromUtf8(utf8_.constData() + start, ends_[index] - start);
}

} // namespace zv::excel
