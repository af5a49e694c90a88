#!/usr/bin/env python3
"""Draws the recorder's button bitmaps, panel and icons as 16-colour XPM files.

Run from this folder after changing a drawing; the XPM files are committed. Each is drawn
twice: at its own size and, for screens at twice the density, at double size with the name
suffix "@2x", where curves are drawn at the finer grid instead of scaled up.
"""

PALETTE = {
    'k': '#000000', 'm': '#800000', 'g': '#008000', 'o': '#808000',
    'n': '#000080', 'p': '#800080', 't': '#008080', 's': '#C0C0C0',
    'd': '#808080', 'r': '#FF0000', 'l': '#00FF00', 'y': '#FFFF00',
    'b': '#0000FF', 'f': '#FF00FF', 'a': '#00FFFF', 'w': '#FFFFFF',
    ' ': 'None',
}


S = 1  # pixels per drawing unit


def canvas(w, h, c='s'):
    return [[c] * (w * S) for _ in range(h * S)]


def pixels(img, x0, y0, x1, y1, c):
    for y in range(max(0, y0), min(len(img), y1)):
        for x in range(max(0, x0), min(len(img[0]), x1)):
            img[y][x] = c


def rect(img, x0, y0, x1, y1, c):
    pixels(img, x0 * S, y0 * S, x1 * S, y1 * S, c)


def frame(img, light, dark, inner_dark=None):
    """A 3-D bevel along the edge: light top-left, dark bottom-right."""
    h, w = len(img) // S, len(img[0]) // S
    rect(img, 0, 0, w, 1, light)
    rect(img, 0, 0, 1, h, light)
    rect(img, 0, h - 1, w, h, dark)
    rect(img, w - 1, 0, w, h, dark)
    if inner_dark:
        rect(img, 1, h - 2, w - 1, h - 1, inner_dark)
        rect(img, w - 2, 1, w - 1, h - 1, inner_dark)


def disc(img, cx, cy, r, c):
    for y in range(len(img)):
        for x in range(len(img[0])):
            dx, dy = (x + 0.5) / S - 0.5 - cx, (y + 0.5) / S - 0.5 - cy
            if dx * dx + dy * dy <= r * r:
                img[y][x] = c


def triangle(img, x0, y0, size, c):
    n = size * S
    for i in range(n):
        half = min(i, n - 1 - i)
        pixels(img, x0 * S, y0 * S + i, x0 * S + S + half, y0 * S + i + 1, c)


def folder(img, x0, y0, body, edge):
    rect(img, x0, y0 + 2, x0 + 6, y0 + 4, edge)       # tab
    rect(img, x0, y0 + 3, x0 + 14, y0 + 12, edge)     # outline
    rect(img, x0 + 1, y0 + 4, x0 + 13, y0 + 11, body)
    rect(img, x0 + 1, y0 + 3, x0 + 5, y0 + 4, body)


SYMBOLS = {
    'record': lambda img, dx, c: disc(img, 12 + dx, 12 + dx, 6, c['red']),
    'play': lambda img, dx, c: triangle(img, 9 + dx, 5 + dx, 15, c['green']),
    'stop': lambda img, dx, c: rect(img, 7 + dx, 7 + dx, 18 + dx, 18 + dx, c['black']),
    'open': lambda img, dx, c: folder(img, 5 + dx, 5 + dx, c['yellow'], c['black']),
}

NORMAL = {'red': 'r', 'green': 'g', 'black': 'k', 'yellow': 'y'}
GREYED = {'red': 'd', 'green': 'd', 'black': 'd', 'yellow': 'd'}


def button(symbol, state):
    img = canvas(25, 25)
    if state == 'pressed':
        frame(img, 'k', 'w')
        rect(img, 1, 1, 24, 2, 'd')
        rect(img, 1, 1, 2, 24, 'd')
        SYMBOLS[symbol](img, 1, NORMAL)
    else:
        frame(img, 'w', 'k', 'd')
        if state == 'disabled':
            emboss = canvas(25, 25, ' ')
            SYMBOLS[symbol](emboss, 1, {k: 'w' for k in NORMAL})
            for y in range(25 * S):
                for x in range(25 * S):
                    if emboss[y][x] == 'w' and S < x < 23 * S and S < y < 23 * S:
                        img[y][x] = 'w'
            SYMBOLS[symbol](img, 0, GREYED)
        else:
            SYMBOLS[symbol](img, 0, NORMAL)
    return img


def panel():
    img = canvas(120, 50)
    frame(img, 'd', 'w')
    return img


def icon(dot):
    img = canvas(32, 32, ' ')
    rect(img, 11, 3, 21, 19, 'k')        # microphone head
    rect(img, 12, 4, 20, 18, 'd')
    for y in range(5, 18, 2):
        rect(img, 13, y, 19, y + 1, 's')
    rect(img, 15, 19, 17, 26, 'k')       # stand
    rect(img, 9, 26, 23, 28, 'k')        # foot
    disc(img, 24, 24, 5, 'k')
    disc(img, 24, 24, 4, dot)
    return img


def write_xpm(name, img):
    used = sorted({c for row in img for c in row})
    with open(name + '.xpm', 'w') as f:
        f.write('/* XPM */\nstatic const char *%s[] = {\n' % name.replace('-', '_').replace('@', '_'))
        f.write('"%d %d %d 1",\n' % (len(img[0]), len(img), len(used)))
        for c in used:
            f.write('"%s c %s",\n' % (c, PALETTE[c]))
        f.write(',\n'.join('"%s"' % ''.join(row) for row in img))
        f.write('\n};\n')


if __name__ == '__main__':
    for S, suffix in ((1, ''), (2, '@2x')):
        for symbol in SYMBOLS:
            for state in ('normal', 'pressed', 'disabled'):
                write_xpm('%s-%s%s' % (symbol, state, suffix), button(symbol, state))
        write_xpm('panel' + suffix, panel())
        write_xpm('icon-main' + suffix, icon('r'))
        write_xpm('icon-about' + suffix, icon('b'))
