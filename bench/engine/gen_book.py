#!/usr/bin/env python3
"""Writes a large book.xml in the DocBook subset of the shipped book.

Every chapter and section has an id; sections nest two levels deep; the text
mixes Cyrillic and ASCII, lists, tables, code and links between parts.
With --lang en the book is in English instead, and some sections are named by
one word of their own that the text of other parts mentions too (as a manual's
"Tablespaces" or "Triggers"), for measuring how search ranks a part named
after the query.
"""
import argparse
import random

WORDS = ("книга страница оглавление раздел глава текст ссылка таблица шрифт "
         "преобразование стиль шаблон переменная каталог файл данные viewer "
         "XML XSLT DocBook para section chapter").split()

WORDS_EN = ("book page contents section chapter text link table font "
            "transformation style template variable catalog file data viewer "
            "XML XSLT DocBook para index search").split()

# One-word section captions of the English book, each used once.
TOPICS_EN = """tablespaces triggers sequences partitions replication checkpoints vacuuming
collations encodings locales extensions schemas privileges roles domains cursors
savepoints transactions deadlocks snapshots journaling compression encryption
certificates authentication authorization auditing logging monitoring statistics
histograms estimators planners optimizers executors aggregates windows functions
procedures operators casts conversions dictionaries parsers tokenizers stemmers
thesauri synonyms ranking highlighting fragments attachments bookmarks annotations
footnotes glossaries bibliographies appendices colophons prefaces indexes headers
footers margins columns gutters hyphenation justification kerning ligatures
typefaces glyphs bitmaps vectors gradients palettes shading textures layers masks
filters brushes pencils erasers rulers guides grids snapping alignment distribution
rotation scaling mirroring cropping resizing resampling dithering printing previews
spooling queues schedulers daemons sockets pipes signals semaphores mutexes barriers
threads fibers coroutines callbacks listeners observers adapters decorators proxies
facades bridges composites iterators visitors mementos prototypes singletons""".split()


CAPTION_TOPICS = []  # English one-word captions not used yet


def sentence(rng, n):
    return " ".join(rng.choice(WORDS) for _ in range(n)).capitalize() + "."


def para(rng, ids):
    parts = [sentence(rng, 12)]
    if rng.random() < 0.3:
        parts.append(f"<emphasis>{sentence(rng, 3)}</emphasis>")
    if ids and rng.random() < 0.3:
        target = rng.choice(ids)
        parts.append(f'{SEE} <link linkend="{target}">{SECTION} {target}</link>.')
    if rng.random() < 0.1:
        parts.append(f'<ulink url="https://example.org/docs">{DOCS}</ulink>')
    parts.append(sentence(rng, 15))
    return "<para>" + " ".join(parts) + "</para>"


def block(rng, ids, index):
    kind = index % 5
    if kind == 1:
        items = "".join(f"<listitem><para>{sentence(rng, 6)}</para></listitem>" for _ in range(4))
        return f"<itemizedlist>{items}</itemizedlist>"
    if kind == 2:
        items = "".join(f"<listitem><para>{sentence(rng, 6)}</para></listitem>" for _ in range(3))
        return f"<orderedlist>{items}</orderedlist>"
    if kind == 3:
        rows = "".join(f"<row><entry>{rng.choice(WORDS)}</entry><entry>{sentence(rng, 4)}</entry></row>"
                       for _ in range(3))
        return (f"<table><title>{sentence(rng, 3)}</title><tgroup cols=\"2\">"
                f"<thead><row><entry>{KEY}</entry><entry>{VALUE}</entry></row></thead>"
                f"<tbody>{rows}</tbody></tgroup></table>")
    if kind == 4:
        return ("<programlisting>[BasicParams]\nRootPath=..\\\nTOCisExpanded=0\n"
                "&lt;xsl:value-of select=\"title\"/&gt;</programlisting>")
    return para(rng, ids)


def section(rng, out, ident, depth, children, ids, blocks):
    if depth == 1 and CAPTION_TOPICS and rng.random() < 0.5:
        title = CAPTION_TOPICS.pop(0).capitalize()
    else:
        title = sentence(rng, 4)
    out.append(f'<section id="{ident}"><title>{title}</title>')
    for i in range(blocks):
        out.append(block(rng, ids, i))
    if depth < 2:
        for k in range(1, children + 1):
            section(rng, out, f"{ident}_{k}", depth + 1, children, ids, blocks)
    out.append("</section>")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("output")
    parser.add_argument("--chapters", type=int, default=150)
    parser.add_argument("--sections", type=int, default=8, help="sections per chapter and subsections per section")
    parser.add_argument("--blocks", type=int, default=6, help="paragraphs and other blocks per section")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--lang", choices=("ru", "en"), default="ru", help="the language of the book's text")
    args = parser.parse_args()
    global WORDS, SEE, SECTION, DOCS, KEY, VALUE
    if args.lang == "en":
        WORDS = WORDS_EN + TOPICS_EN
        CAPTION_TOPICS.extend(TOPICS_EN)
        SEE, SECTION, DOCS, KEY, VALUE, CHAPTER, TITLE = "See", "section", "documentation", "Key", "Value", \
            "Chapter", "Large Book"
    else:
        SEE, SECTION, DOCS, KEY, VALUE, CHAPTER, TITLE = "См.", "раздел", "документация", "Ключ", "Значение", \
            "Глава", "Большая книга"

    rng = random.Random(args.seed)
    ids = [f"ch{c}" for c in range(1, args.chapters + 1)]
    ids += [f"ch{c}_s{s}" for c in range(1, args.chapters + 1) for s in range(1, args.sections + 1)]
    out = ['<?xml version="1.0" encoding="UTF-8"?>', f'<book id="book"><title>{TITLE}</title>']
    for c in range(1, args.chapters + 1):
        out.append(f'<chapter id="ch{c}"><title>{CHAPTER} {c}. {sentence(rng, 3)}</title>')
        out.append(para(rng, ids))
        for s in range(1, args.sections + 1):
            section(rng, out, f"ch{c}_s{s}", 1, args.sections, ids, args.blocks)
        out.append("</chapter>")
    out.append("</book>")
    with open(args.output, "w", encoding="utf-8") as f:
        f.write("\n".join(out))
        f.write("\n")


if __name__ == "__main__":
    main()
