# Source text must be UTF-8: a malformed sequence anywhere in code or strings is a SyntaxError (not a str
# that holds broken text), while a byte-order mark opening the text is skipped.
sources = [
    b's = "\xe2\x82"\n',                  # cut short inside a string
    b'\xff\xff = 1\n',                    # bytes no UTF-8 text holds, as a name
    b'x = "\xc0\xaf"\n',                  # overlong form of "/"
    b'x = "\xed\xa0\x80"\n',              # a surrogate
    b'x = "\xf4\x90\x80\x80"\n',          # beyond U+10FFFF
    b'x = "\x80"\n',                      # a stray continuation byte
    b'x = "\xe2\x82',                     # cut short at the very end
    b'x = "\xe2\x82\xac"\n',              # the euro sign: fine
    b'x = "\xf0\x9f\x98\x80"\n',          # four bytes: fine
    b'\xef\xbb\xbfabc = 1\n',             # opened by a byte-order mark
    b'\xef\xbb\xbf\n\nx = 2\n',
]
for src in sources:
    ns = {}
    try:
        exec(src, ns)
        print(src, "->", {k: v for k, v in ns.items() if k != "__builtins__"})
    except SyntaxError:
        print(src, "-> SyntaxError")
print(len(eval(b'"\xe2\x82\xac"')), eval(b'\xef\xbb\xbf 1 + 1') if False else eval(b'\xef\xbb\xbf1 + 1'))
