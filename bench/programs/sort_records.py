# Sorting records with a key function: sorted() and list.sort() over tuples and objects, ascending and reversed.
# The driver rewrites the SCALE line (a percentage).
SCALE = 100  # percent of the full size


class Rec:
    def __init__(self, ident, score, name):
        self.ident = ident
        self.score = score
        self.name = name


seed = 12345
recs = []
for i in range(2000):
    seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
    recs.append(Rec(i, seed % 1000, "n%d" % (seed % 797)))

total = 0
for rnd in range(1 + 40 * SCALE // 100):
    by_score = sorted(recs, key=lambda r: r.score)
    by_name = sorted(recs, key=lambda r: (r.name, r.ident), reverse=True)
    rows = [(r.name, r.score) for r in recs]
    rows.sort(key=lambda t: t[1] * 1000 - len(t[0]))
    total = (total + by_score[rnd].ident * 7 + by_name[rnd].ident * 3 + rows[rnd][1]) % 1000003
print(total)
