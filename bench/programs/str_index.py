# String indexing and slicing: s[i] loops, for-each over characters, slices and find over ASCII and non-ASCII text.
# The driver rewrites the SCALE line (a percentage).
SCALE = 100  # percent of the full size

ascii_text = "".join(chr(97 + (i * 7) % 26) for i in range(1000))
wide_text = "".join("aé€b"[i % 4] for i in range(1000))

acc = 0
for rnd in range(1 + 30 * SCALE // 100):
    for s in (ascii_text, wide_text):
        for i in range(len(s)):
            acc += ord(s[i]) & 7
        for ch in s:
            if ch == "b":
                acc += 1
        for i in range(0, len(s) - 10, 10):
            acc += len(s[i:i + 5]) + (s[i + 1:i + 3] == "ab")
        acc += s.find("zzz") + s.find(s[500:520]) + s.count("b")
    acc %= 1000003
print(acc)
