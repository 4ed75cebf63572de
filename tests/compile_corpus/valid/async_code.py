# async def with await, async for and async with.
async def agen(source, lock):
    async with lock as held, lock:
        await held
    async for item in source:
        if item:
            continue
        break
    else:
        pass
    return await source.close()
