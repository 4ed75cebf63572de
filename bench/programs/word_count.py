# Word count: split lines of text into words, count ~1,500 distinct words in a dict, report the most common
# (5,000 word objects and their tables do not fit the fragmented heap).
# The driver rewrites the SCALE line (a percentage).
SCALE = 100  # percent of the full size

LETTERS = "etaoinshrdlucmfwypvbgkqjxz"


def make_lines():
    vocab = []
    for i in range(1500):
        w = ""
        n = i
        while True:
            w += LETTERS[n % 26]
            n //= 26
            if n == 0:
                break
        vocab.append(w + LETTERS[i % 7])
    lines = [" ".join(vocab[j:j + 50]) for j in range(0, 1500, 50)]
    seed = 2027
    for k in range(200):
        words = []
        for j in range(25):
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            words.append(vocab[(seed >> 8) % 1500])
        lines.append(" ".join(words))
    return lines


def count_words(lines):
    counts = {}
    for line in lines:
        for word in line.split():
            counts[word] = counts.get(word, 0) + 1
    return counts


lines = make_lines()
result = 0
for rnd in range(1 + 20 * SCALE // 100):
    counts = count_words(lines)
    distinct = len(set(counts))
    top = sorted(counts.items(), key=lambda kv: (-kv[1], kv[0]))[:10]
    result = (result + distinct + sum(c for _, c in top) + len(top[rnd % 10][0])) % 1000003
    counts = top = None
print(result)
