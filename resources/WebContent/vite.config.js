import { defineConfig } from 'vite';
import vue from '@vitejs/plugin-vue';

// Relative addresses: the app is served from "app-http://localhost:8080/" and must not reach
// any other host. One script and one style file keep the page's loading simple.
export default defineConfig({
    base: './',
    plugins: [vue()],
    build: {
        target: 'es2020',
        assetsInlineLimit: 0,
        modulePreload: false,
        cssCodeSplit: false,
        chunkSizeWarningLimit: 2048,
        rollupOptions: {
            output: {
                inlineDynamicImports: true,
                entryFileNames: 'assets/app.js',
                assetFileNames: 'assets/[name][extname]',
            },
        },
    },
});
