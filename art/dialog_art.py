"""Draws the images only the address book, call history and settings dialogs use.

Shares the palette, helpers and output of skin_art.py (SVG sources in
art/svg/, PNG at 1x and @2x in skin/, bitmaps with the magenta key). Run from
the repository root:
    python3 art/dialog_art.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import skin_art  # noqa: E402
from skin_art import (BORDER, BORDER_HOT, BRAND, BRAND_DARK, BRAND_LIGHT, GREEN, GREY, WHITE, WINDOW,  # noqa: E402
                      rrect, svg, vgrad)

IMAGES = {}
image = skin_art.registrar(IMAGES)


# ---- tool row: new contact and search -------------------------------------------------------
def tool_tile(glyph):
    def draw(w, h):
        return svg(w, h, rrect(2.5, 2.5, 27, 27, 7, 'url(#t)', '#BFDDF1') + glyph,
                   vgrad('t', WHITE, BRAND_LIGHT))
    return draw


image('new_addr.png', 32, 32)(tool_tile(
    f'<rect x="8.5" y="8" width="12.5" height="15" rx="2.2" fill="none" stroke="{BRAND}" stroke-width="1.8"/>'
    f'<circle cx="14.75" cy="13.2" r="2.3" fill="{BRAND}"/>'
    f'<path d="M10.9 19.8 Q11.4 16.8 14.75 16.8 Q18.1 16.8 18.6 19.8 Z" fill="{BRAND}"/>'
    f'<circle cx="21.5" cy="21.5" r="5" fill="{GREEN}" stroke="{WHITE}" stroke-width="1.4"/>'
    f'<path d="M21.5 19 V24 M19 21.5 H24" stroke="{WHITE}" stroke-width="1.7" stroke-linecap="round"/>'))

image('search.png', 32, 32)(tool_tile(
    f'<circle cx="14.5" cy="14.5" r="5.6" fill="none" stroke="{BRAND}" stroke-width="2"/>'
    f'<path d="M18.6 18.6 L23 23" stroke="{BRAND_DARK}" stroke-width="2.6" stroke-linecap="round"/>'))


# ---- list header: cells stretched with a one-pixel corner ------------------------------------
def header_cell(top, bottom, line):
    def draw(w, h):
        return svg(w, h, f'<rect width="{w}" height="{h}" fill="url(#h)"/>'
                         f'<rect y="{h - 1}" width="{w}" height="1" fill="{line}"/>',
                   vgrad('h', top, bottom))
    return draw


image('headerctrl_normal.bmp', 8, 24, WINDOW)(header_cell(WHITE, '#EEF2F6', BORDER))
image('headerctrl_hot.bmp', 8, 24, WINDOW)(header_cell('#F4F9FD', BRAND_LIGHT, BORDER_HOT))
image('headerctrl_down.bmp', 8, 24, WINDOW)(header_cell('#DCECF8', '#E8F3FB', BRAND))
image('Headerctrl_Sperator.bmp', 1, 24, WINDOW)(
    lambda w, h: svg(w, h, f'<rect y="5" width="{w}" height="{h - 10}" fill="{BORDER}"/>'))


# ---- radio buttons of the filter and type rows ----------------------------------------------
def radio(border, fill, dot=None):
    def draw(w, h):
        body = f'<circle cx="7.5" cy="7.5" r="6.3" fill="{fill}" stroke="{border}" stroke-width="1.3"/>'
        if dot:
            body += f'<circle cx="7.5" cy="7.5" r="3.3" fill="{dot}"/>'
        return svg(w, h, body)
    return draw


image('radiobtn_nor.bmp', 15, 15, WINDOW)(radio(GREY, WHITE))
image('radiobtn_hot.bmp', 15, 15, WINDOW)(radio(BORDER_HOT, BRAND_LIGHT))
image('radiobtn_hot_select.bmp', 15, 15, WINDOW)(radio(BRAND, WHITE, BRAND))


# ---- settings dialog: icons of the page list ------------------------------------------------
image('acnt.png', 32, 32)(tool_tile(
    f'<circle cx="16" cy="12.5" r="4.6" fill="{BRAND}"/>'
    f'<path d="M8 24.5 Q8.6 17.8 16 17.8 Q23.4 17.8 24 24.5 Z" fill="{BRAND}"/>'))

image('sys.png', 32, 32)(tool_tile(
    f'<rect x="7.5" y="8.5" width="17" height="12.5" rx="1.8" fill="{WHITE}" stroke="{BRAND}" stroke-width="1.8"/>'
    f'<path d="M12.5 24.5 H19.5 M16 21 V24.5" stroke="{BRAND_DARK}" stroke-width="1.8" stroke-linecap="round"/>'
    f'<path d="M11 17.5 L14 14.5 L16.5 16.5 L21 12" fill="none" stroke="{GREEN}" stroke-width="1.6" '
    f'stroke-linecap="round" stroke-linejoin="round"/>'))

image('hw.png', 32, 32)(tool_tile(
    f'<path d="M9.5 20 V15.5 Q9.5 8.5 16 8.5 Q22.5 8.5 22.5 15.5 V20" fill="none" stroke="{BRAND}" stroke-width="1.9"/>'
    f'<rect x="7.8" y="17.2" width="4.6" height="7.3" rx="1.6" fill="{BRAND_DARK}"/>'
    f'<rect x="19.6" y="17.2" width="4.6" height="7.3" rx="1.6" fill="{BRAND_DARK}"/>'))


def gear():
    teeth = ''.join(f'<rect x="14.6" y="6.3" width="2.8" height="4" rx="0.8" fill="{BRAND}" '
                    f'transform="rotate({a} 16 16)"/>' for a in range(0, 360, 45))
    return (teeth + f'<circle cx="16" cy="16" r="6.6" fill="{BRAND}"/>'
            f'<circle cx="16" cy="16" r="2.6" fill="{WHITE}"/>')


image('adv.png', 32, 32)(tool_tile(gear()))


def main():
    skin_art.write_images(IMAGES)


if __name__ == '__main__':
    main()
