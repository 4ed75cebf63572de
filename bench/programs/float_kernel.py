# Float kernel: matrix products and a bouncing-particle step over floats whose values stay exact in
# short floats (multiples of 1/4, well under 2**20), so every interpreter must print the same checksum.
# The driver rewrites the SCALE line (a percentage).
SCALE = 100  # percent of the full size

N = 24
a = [[((i * j) % 7) * 0.25 for j in range(N)] for i in range(N)]
b = [[((i + 2 * j) % 5) * 0.5 for j in range(N)] for i in range(N)]


def matmul(x, y):
    out = []
    for i in range(N):
        row = x[i]
        orow = []
        for j in range(N):
            s = 0.0
            for k in range(N):
                s += row[k] * y[k][j]
            orow.append(s)
        out.append(orow)
    return out


check = 0.0
for rep in range(1 + 40 * SCALE // 100):
    c = matmul(a, b)
    for row in c:
        for v in row:
            check += v
    check -= 4096.0 * int(check / 4096.0)

px = [float(i % 13) for i in range(200)]
vx = [0.5 * (i % 3 + 1) for i in range(200)]
for t in range(1 + 4000 * SCALE // 100):
    for i in range(200):
        x = px[i] + vx[i]
        if x > 50.0 or x < 0.0:
            vx[i] = -vx[i]
        else:
            px[i] = x
pos = 0.0
for x in px:
    pos += x
print(int(check * 16), int(pos * 4))
