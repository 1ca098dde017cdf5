import { createApp } from 'vue';
import App from './App.vue';
import './style.css';
import { start } from './store.js';

createApp(App).mount('#app');
start();
